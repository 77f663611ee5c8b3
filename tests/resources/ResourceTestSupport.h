// Helpers shared by the resource tests.
#pragma once

#include "framework/resources/QNDBSegment.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace restest {

sQNResKey Key(u32 type, u32 group, u32 instance);
std::vector<u8> Bytes(std::initializer_list<int> values);
std::vector<u8> Text(const std::string& text);
// The little-endian bytes of each value, and parts joined.
std::vector<u8> U32s(std::initializer_list<u32> values);
std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts);

std::vector<u8> ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::vector<u8>& bytes);
// The Windows-shaped path of a host file.
std::string Win(const std::string& hostPath);
// The names in a host folder.
std::vector<std::string> FolderNames(const std::string& hostFolder);

// The record's byte stream, with a reference for the caller; null when it has none.
cIQNDBSerialRecord* Serial(cIQNDBRecord* record);
// Creates, fills and closes a record; answers CloseRecord's result.
bool PutRecord(cIQNDBSegment* segment, const sQNResKey& key, const std::vector<u8>& bytes);
// Opens a record and reads all its bytes.
bool GetRecord(cIQNDBSegment* segment, const sQNResKey& key, std::vector<u8>* out);

// One framework object for the process, its COM object started and the editor's class
// registry added, as the editor's start-up leaves them.
void EnsureFramework();
// The editor's class registry added to the program's, once.
void EnsureEditorClasses();

} // namespace restest
