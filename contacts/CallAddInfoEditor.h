#pragma once

// The additional-information editor a call tab docks for the task the call will make: the
// sections' own editor in one column, the task's type fixed by the call.

#include "CallCentreServices.h"

class QWidget;

TCallAddInfoEditor CreateCallAddInfoEditor(QWidget *parent);
