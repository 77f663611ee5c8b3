/*
 * Collects the bytes of one line in a local string and assigns it to out only once the carriage
 * return arrives, so out never holds part of a line.
 */
#include "QNReadTextLine.h"

#include <string>

bool QNReadTextLine(cIQNDBSerialRecord* stream, cIQNString* out) {
    if (!out) {
        return false;
    }
    out->Assign("");
    if (!stream) {
        return false;
    }
    std::string line;
    u8 byte = 0;
    while (stream->ReadU8(&byte)) {
        if (byte == '\r') {
            line.push_back('\0');
            out->Assign(line.data(), static_cast<u32>(line.size()));
            return true;
        }
        if (byte != '\n') {
            line.push_back(static_cast<char>(byte));
        }
    }
    return false;
}
