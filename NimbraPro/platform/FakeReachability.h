#pragma once

#include "Reachability.h"

namespace NimbraPro {

// Reachability that tests set by hand. Observers hear of a change at once, on the main thread.
class FakeReachability final : public Reachability
{
public:
    explicit FakeReachability(bool reachable = true);
    ~FakeReachability() override;

    bool isReachable() const override { return m_reachable; }
    void setReachable(bool reachable);
    // Whether any observer is registered, as a monitor's owner would keep it running.
    bool isObserved() const { return m_observed; }

protected:
    void observingChanged(bool observed) override { m_observed = observed; }

private:
    bool m_reachable;
    bool m_observed = false;
};

} // namespace NimbraPro
