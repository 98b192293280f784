#pragma once

#include "ui/ViewController.h"

// The view controller of a unit's editor, shown by the host inside its own
// window. The window layer's view controller; users link the window layer.
// Main thread.
class AUViewController : public ui::ViewController {};
