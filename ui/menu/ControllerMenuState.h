#pragma once
// The Emulator menu's "Controller" submenu: the keyboard joystick and the detected controllers.

#include "ui/menu/ControllerInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct ControllerMenuState {
    std::vector<ControllerInfo> controllers;
    // type is "Standard Joystick" or "CD32 Controller".
    std::function<void(const std::string& controllerName, const std::string& type)> onSetControllerType;
    bool keyboardJoystick = false;
    std::function<void(bool on)> onSetKeyboardJoystick;
};

}  // namespace vsl::ui
