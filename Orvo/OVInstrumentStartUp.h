// The instrument's part of the application's start-up: registers the class
// descriptions of the instrument layer, so that program and key-mapping files
// can create its objects by class name. Run on the main thread after the
// shared model's start-up.
#pragma once

void OVRegisterInstrumentClasses();
