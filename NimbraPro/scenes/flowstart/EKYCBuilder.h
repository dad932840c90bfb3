#pragma once

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the web-verification scene on the kit's navigation controller; the caller pushes
// the controller it returns.
class EKYCBuilder
{
public:
    static ViewController *build(NavigationController *navigationController);
};

} // namespace NimbraPro
