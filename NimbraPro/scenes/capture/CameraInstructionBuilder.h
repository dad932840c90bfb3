#pragma once

namespace NimbraPro {

class CameraInstructionShowDelegate;
class NavigationController;
class ViewController;

// Builds the camera instruction sheet. The capture scene presents it over the current context
// (animated); an automatic sheet (`isUserInitiated` false) tells `delegate` when it has gone.
class CameraInstructionBuilder
{
public:
    static ViewController *build(
        NavigationController *navigationController, bool isUserInitiated, CameraInstructionShowDelegate *delegate);
};

} // namespace NimbraPro
