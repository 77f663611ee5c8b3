// The copy of one building's records into a building-set file.
#pragma once

#include "framework/core/QNTypes.h"

class cBuildingFile;

// Copies the model, information and thumbnail records of a building from a building file
// (fromBuildingFile) or a set file (under the id) into the set file under the id. False,
// copying nothing, when the set file already holds any of the id's records; false when a
// record cannot be copied (the others stay).
bool CopyBuildingRecords(cBuildingFile& source, u32 buildingId, cBuildingFile& set,
                         bool fromBuildingFile);
