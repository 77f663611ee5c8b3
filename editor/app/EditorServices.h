// What the model's export and thumbnail ask of the editor application until its main frame
// and building browser exist: the progress popup run as the popup command, and the
// key-building list.
#pragma once

#include "KeyBuildingList.h"

#include "framework/core/QNString.h"

// The popup command's class id.
constexpr u32 kCLSID_ProgressPopup = 0x035EE501;

// Each runs the popup command from the application's provider chain (subcommand 0 with
// 0, total and caption; 1 with the value; 2 alone) and does nothing when no provider
// makes it.
void ShowProgressPopup(u32 total, const cQNString& caption);
void SetProgressPopup(u32 value);
void CloseProgressPopup();
