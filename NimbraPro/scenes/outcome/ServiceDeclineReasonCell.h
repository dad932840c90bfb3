#pragma once

#include "DeclineReasons.h"

#include "NimbraPro/core/RetryServiceModel.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QImage>
#include <QString>
#include <optional>

class QLabel;

namespace NimbraPro {

class ActivityIndicatorView;
class ImageView;

// What the reason cell shows of the retry scene: the declined proofs' addresses, the front
// proof's caption and the zoom of a downloaded proof.
class DeclinedProofSource
{
public:
    virtual ~DeclinedProofSource() = default;
    virtual QString frontProofAddress() const = 0;
    virtual QString backProofAddress() const = 0;
    virtual QString instructionsText() const = 0;
    // A downloaded proof as JPEG Base64 with a line break after every 64 characters.
    virtual void openProofZoom(const QString &imageBase64) = 0;
};

// One declined service: its icon and name, up to ten reasons with a bullet each and, on the
// retry screen, the declined front and back proofs. Thumbnails come through the kit's image
// downloader, one load per tile: a reconfigured cell drops the load of its earlier row, so a
// late picture never lands on the wrong service; a failed load stops its spinner.
class ServiceDeclineReasonCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "ServiceDeclineReasonCell";

    explicit ServiceDeclineReasonCell(QWidget *parent = nullptr);
    ~ServiceDeclineReasonCell() override;

    // `source` is the retry scene (none on the decline screen); `width` the room for the card.
    void configure(const RetryServiceModel &service, DeclinedProofSource *source, bool isMLRetry, double width);

    std::optional<RetryServiceModel> service() const { return m_service; }
    QLabel *serviceLabel() const { return m_serviceLabel; }
    QWidget *serviceTopView() const { return m_serviceTopView; }
    QLabel *instructionsLabel() const { return m_instructionsLabel; }
    QWidget *reasonTopView(int row) const;
    QLabel *reasonLabel(int row) const;
    ImageView *reasonIcon(int row) const;
    QWidget *proofsView() const { return m_topStackViewForProofs; }
    ImageView *imageView(int side) const { return side == 1 ? m_imageView1 : m_imageView2; }
    ActivityIndicatorView *imageLoader(int side) const { return side == 1 ? m_image1Loader : m_image2Loader; }
    QImage proofImage(int side) const { return side == 1 ? m_fProofImage : m_bProofImage; }

    void openFrontProofZoom();
    void openBackProofZoom();

private:
    void buildViews();
    void hideAllReasons();
    void showReasons();
    void setupProof(int side);
    void openProofZoom(const QImage &image);

    std::optional<RetryServiceModel> m_service;
    DeclinedProofSource *m_source = nullptr;
    QImage m_fProofImage;
    QImage m_bProofImage;

    QWidget *m_cellContainerView = nullptr;
    QWidget *m_serviceTopView = nullptr;
    ImageView *m_serviceIcon = nullptr;
    QLabel *m_serviceLabel = nullptr;
    QLabel *m_instructionsLabel = nullptr;
    QWidget *m_topStackViewForProofs = nullptr;
    QWidget *m_fProofTopView = nullptr;
    QWidget *m_bProofTopView = nullptr;
    QLabel *m_fProofLabel = nullptr;
    QLabel *m_bProofLabel = nullptr;
    ImageView *m_imageView1 = nullptr;
    ImageView *m_imageView2 = nullptr;
    ActivityIndicatorView *m_image1Loader = nullptr;
    ActivityIndicatorView *m_image2Loader = nullptr;
    QWidget *m_reasonTopViews[DeclineReasons::MaximumReasons] = {};
    QLabel *m_reasonLabels[DeclineReasons::MaximumReasons] = {};
    ImageView *m_reasonIcons[DeclineReasons::MaximumReasons] = {};
};

} // namespace NimbraPro
