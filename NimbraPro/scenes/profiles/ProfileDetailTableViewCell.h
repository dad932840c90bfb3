#pragma once

#include "NimbraPro/core/PersistentProfileModel.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>

class QLabel;

namespace NimbraPro {

class ImageView;
class NimbraExtendedUIView;

// One saved profile: name, ID number and date of birth, each with its caption and icon, a
// chevron and a line under the row (not under the last).
class ProfileDetailTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "ProfileDetailTableViewCell";
    static constexpr int RowHeight = 85;

    explicit ProfileDetailTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<ImageView> arrowIcon;
    QPointer<NimbraExtendedUIView> separatorView;
    QPointer<QLabel> nameLabel;
    QPointer<ImageView> nameIcon;
    QPointer<QLabel> nameValueLabel;
    QPointer<QLabel> idNoLabel;
    QPointer<ImageView> idNoIcon;
    QPointer<QLabel> idNoValueLabel;
    QPointer<QLabel> dobLabel;
    QPointer<ImageView> dobIcon;
    QPointer<QLabel> dobValueLabel;

    void configure(const PersistentProfileModel &profile, bool isLastRow);

private:
    void setupUI();
};

} // namespace NimbraPro
