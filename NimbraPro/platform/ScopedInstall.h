#pragma once

namespace NimbraPro {

// Installs a replacement through `T::install` for the lifetime of the object and puts the
// default back (`T::install(nullptr)`) when it ends, so a test that fails half-way cannot
// leave its fake behind. Works for every type with a static `install(T *)`: HttpClient,
// Reachability, Scheduler, KeyboardSource, UrlOpener, RoutingSceneBuilders, ...
template<typename T> class ScopedInstall
{
public:
    explicit ScopedInstall(T *replacement) { T::install(replacement); }
    ~ScopedInstall() { T::install(nullptr); }
    ScopedInstall(const ScopedInstall &) = delete;
    ScopedInstall &operator=(const ScopedInstall &) = delete;
};

} // namespace NimbraPro
