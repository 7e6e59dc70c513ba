#pragma once
// Everything game code uses from the UI layer.
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Gui.h"
#include "platform/ui/InputAction.h"
#include "platform/ui/OnScreenControl.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/WorldSpaceLabel.h"
