// One line of a text record: the line ends at a carriage return, line feeds are dropped
// wherever they stand, and bytes after the last carriage return are no line.
#pragma once

#include "QNDBRecord.h"

// Clears out, then reads byte by byte; at the carriage return appends one character 0 (part
// of the string's length) and answers true. When a read fails the partial line is dropped
// and the answer is false.
bool QNReadTextLine(cIQNDBSerialRecord* stream, cIQNString* out);
