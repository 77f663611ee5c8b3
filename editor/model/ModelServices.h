// What the model reaches of the running framework. Every accessor answers null without a
// framework object, so the model also works (without pictures) in bare tests and tools.
#pragma once

class cIQNDisplay;

// The framework's display, or null.
cIQNDisplay* ModelDisplay();
