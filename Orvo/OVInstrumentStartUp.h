// The instrument's part of the application's start-up: registers the class
// descriptions of the instrument layer, so that program and key-mapping files
// can create its objects by class name. Run on the main thread after the
// shared model's start-up.
#pragma once

void OVRegisterInstrumentClasses();

// What a program that plays the instrument does first: starts the foundation
// and registers the classes of every layer, from the foundation up to the
// instrument's, in the order they stand on each other.
void OVStartUpWithEveryLayer();
