// The shared model's part of the application's start-up: registers the class
// descriptions of the model layer, so that archives can create its objects by
// class name. Runs after the foundation's start-up.
#pragma once

void QVRegisterCommonModelClasses();
