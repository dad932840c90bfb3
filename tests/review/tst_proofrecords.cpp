/*
 * Checks that a new AutoCaptureFramesModel and SelectedProofModel hold no picture, mode or
 * address, and that the two shared colours keep their exact values.
 */
#include "NimbraPro/core/AutoCaptureFramesModel.h"
#include "NimbraPro/core/SelectedProofModel.h"

#include <QtTest>

using namespace NimbraPro;

class ProofRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void recordsStartEmpty()
    {
        const AutoCaptureFramesModel frame;
        QCOMPARE(frame.confidenceLevel, 0.0);
        QVERIFY(!frame.croppedImage);
        QVERIFY(!frame.originalImage);
        const SelectedProofModel proof;
        QVERIFY(!proof.takenFromCamera && !proof.selectedMode && !proof.selectedImage && !proof.selectedUrl
            && !proof.croppedImage);
    }

    void sharedColours()
    {
        const QColor light = proofRecordLightGreyBlue();
        QCOMPARE(QList<int>({ light.red(), light.green(), light.blue() }), QList<int>({ 239, 241, 246 }));
        // QColor keeps alpha in 16 bits, so the fraction read back is slightly off. The tolerance
        // allows that but still catches rounding to 8 bits: 216/255 is 0.8471, about 0.0008 away.
        QVERIFY(qAbs(light.alphaF() - 0.8462514) < 1e-4);
        const QColor grey = proofRecordShadowGrey();
        QCOMPARE(QList<int>({ grey.red(), grey.green(), grey.blue() }), QList<int>({ 183, 183, 183 }));
        QVERIFY(qAbs(grey.alphaF() - 0.3966005) < 1e-4);
        QCOMPARE(&proofRecordLightGreyBlue(), &proofRecordLightGreyBlue()); // made once
    }
};

// Q_OBJECT sits in a .cpp file, so the generated .moc has to be included after the class.
QTEST_MAIN(ProofRecordsTest)
#include "tst_proofrecords.moc"
