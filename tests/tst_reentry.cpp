#include "AdjustGroup.h"
#include "CalDataGroup.h"
#include "CalGrid.h"
#include "FormCalFactors.h"
#include "Form_CalHistory.h"
#include "Form_CalibratorOutput.h"
#include "SimBench.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

// Windows stay live while the calibrator answers: what the technician does meanwhile in
// other windows must neither mix into the answer nor be lost.
class TestReentry : public QObject {
    Q_OBJECT
private slots:
    void otherWindowsDuringALoad();
};

void TestReentry::otherWindowsDuringALoad() {
    SimBench b;
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    auto* history = b.open<Form_CalHistory>();
    QVERIFY(QTest::qWaitForWindowActive(history));
    QTRY_COMPARE(b.log(), QStringList{"CALIBRATION:HISTORY"});
    auto* output = b.open<Form_CalibratorOutput>();
    auto* factors = b.open<FormCalFactors>();
    factors->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(factors));
    QTRY_VERIFY(!b.f.context->links().exchanging());
    b.clearLog();
    history->findChild<QListWidget*>("List_CalEvents")->clear();

    // At the speed of a real line, the technician switches the output on and looks at the
    // history while the factors are being read.
    b.sim.server.setBaud(9600);
    QString statusAfterClick;
    connect(&b.sim.server, &k500sim::PtyServer::commandReceived, factors, [&](const QString& c) {
        if (c == "CAL:PRINT 21") {
            ClickControl(output, "Command_OutputOn");
            statusAfterClick = status.toPlainText();
        } else if (c == "CAL:PRINT 22") {
            history->activateWindow();
        }
    });
    ClickControl(factors, "Command_LoadAllCalFactors");

    QStringList prints;
    for (int r = 1; r <= 149; ++r)
        prints << QStringLiteral("CAL:PRINT %1").arg(r);
    // Nothing went out in the middle of the load; the history was read once it was over.
    QCOMPARE(b.log().mid(0, 149), prints);
    QTRY_COMPARE(b.log().mid(149), QStringList{"CALIBRATION:HISTORY"});
    QCOMPARE(statusAfterClick, QString(AppContext::kBusyStatus));
    QVERIFY(!b.sim.model.adjust().outputOn());

    const CalGrid& grid = *factors->grid();
    for (int r = 1; r <= 149; ++r) {
        QStringList row;
        for (int c = 1; c <= 66 && !grid.TextMatrix(r, c).isEmpty(); ++c)
            row << grid.TextMatrix(r, c);
        QStringList expected;
        for (qint32 v : b.sim.model.calData().factors(r))
            expected << QString::number(v);
        QCOMPARE(row, expected);
    }
    QTRY_COMPARE(history->findChild<QListWidget*>("List_CalEvents")->count(), 3);
}

QTEST_MAIN(TestReentry)
#include "tst_reentry.moc"
