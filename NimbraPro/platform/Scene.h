#pragma once

#include "Scheduler.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace NimbraPro {

class NavigationController;

// Every screen of the kit is a scene of four objects sharing a prefix Xxx:
//
//   XxxBuilder::build(NavigationController *navigationController, delegate, ...)
//       makes the router on the navigation controller, the view model with the router and
//       the delegate, and the view controller holding the view model; returns the controller.
//       The caller pushes or presents it.
//   XxxViewController   owns its view model (std::unique_ptr). In viewDidLoad it builds its
//       views, binds the view model's output with bindSceneOutput (the controller is held
//       weakly), then calls the input that starts the scene.
//   XxxViewModelImpl    a SceneViewModel<Output>: Output is an enum (or std::variant where
//       cases carry values) reachable as XxxViewModelImpl::Output. It owns its router and
//       reports to the controller only through `output`. It needs no widget headers.
//   XxxRouter           a SceneRouter: holds the navigation controller weakly; navigation
//       does nothing once it is gone.
//
// Popping or dismissing the controller deletes it, its view model and its router.

// Base of the scene view models. `output` is the controller's handler; emitOutput calls it
// on the main thread: directly when already there, otherwise on the main queue (dropped if the
// view model is gone by then). An output emitted while no handler is set is lost.
template<typename OutputType> class SceneViewModel : public QObject
{
public:
    using Output = OutputType;
    using OutputHandler = std::function<void(const Output &)>;

    explicit SceneViewModel(QObject *parent = nullptr)
        : QObject(parent)
    { }

    OutputHandler output;

protected:
    void emitOutput(const Output &value)
    {
        if (MainQueue::isMainThread()) {
            deliver(value);
            return;
        }
        MainQueue::async(this, [this, value] { deliver(value); });
    }

private:
    void deliver(const Output &value)
    {
        if (!output)
            return;
        const OutputHandler handler = output; // the handler may replace `output`
        handler(value);
    }
};

// Base of the scene routers.
class SceneRouter
{
public:
    explicit SceneRouter(NavigationController *navigationController = nullptr);
    virtual ~SceneRouter();

    QPointer<NavigationController> navigationController;

    // Runs `step` with the navigation controller; does nothing (and returns false) when the
    // navigation controller is gone.
    bool navigate(const std::function<void(NavigationController &)> &step) const;
};

// Sets the view model's output to `handler(controller, output)`, holding the controller
// weakly: once the controller is deleted, outputs reach nobody.
template<typename ViewModel, typename Controller, typename Handler>
void bindSceneOutput(ViewModel &viewModel, Controller *controller, Handler handler)
{
    viewModel.output = [guard = QPointer<Controller>(controller), handler = std::move(handler)](
                           const typename ViewModel::Output &value) {
        if (guard)
            handler(*guard, value);
    };
}

} // namespace NimbraPro
