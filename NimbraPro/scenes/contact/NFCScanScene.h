#pragma once

#include "NFCDataModel.h"

#include "NimbraPro/platform/Scene.h"

#include <QVariantMap>
#include <optional>
#include <vector>

namespace NimbraPro {

// The types of a chip-scanning scene. This kit runs on desktops, where no NFC reader is
// available: there is no scan screen, the builder is never called by the flow and the view
// model has no operations.
class NFCScanRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

enum class NFCScanOutput {};

class NFCScanViewModelImpl : public SceneViewModel<NFCScanOutput>
{
public:
    explicit NFCScanViewModelImpl(std::unique_ptr<NFCScanRouter> router)
        : m_router(std::move(router))
    { }

    NFCScanRouter &router() { return *m_router; }

    std::optional<NFCDataModel> mrzData;
    std::optional<QVariantMap> dataDictionary;
    QString facpoints;
    QString yoloPoints;
    std::vector<int> facePointsArray;
    std::vector<int> yoloPointsArray;

private:
    std::unique_ptr<NFCScanRouter> m_router;
};

} // namespace NimbraPro
