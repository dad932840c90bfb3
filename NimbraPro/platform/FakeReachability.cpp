/*
 * Holds a reachability flag set by hand, stored before publish() so that observers asking
 * isReachable() read the new value.
 */
#include "FakeReachability.h"

namespace NimbraPro {

FakeReachability::FakeReachability(bool reachable)
    : m_reachable(reachable)
{ }

FakeReachability::~FakeReachability() = default;

void FakeReachability::setReachable(bool reachable)
{
    m_reachable = reachable;
    publish(reachable);
}

} // namespace NimbraPro
