#pragma once

#include "RecordStore.h"

#include <QString>
#include <QWidget>

#include <memory>

class AppContext;
class QLabel;
class QLineEdit;
class QTreeWidget;

// "Service Records": the calibrators that have records, by serial number; the chosen one's
// records, newest first; and what the chosen record read or stored. "Import Backups" takes the
// automatic backups folder into the records, "Import File..." any ".cal" file with the serial
// number and date typed beside it. "Service Report..." saves the chosen calibrator's service
// report as a PDF: of the chosen record's day, or else of its most recent day of records.
// "Drift..." (or a value double-clicked) opens the "Drift" window on the chosen calibrator and
// the chosen value's factor. The window only reads and imports: records are never changed here.
class FormServiceRecords : public QWidget {
    Q_OBJECT
public:
    explicit FormServiceRecords(AppContext& context,
                                QString localFile = RecordStore::defaultLocalFile(),
                                QWidget* parent = nullptr);
    ~FormServiceRecords() override;

    // Lists the calibrators afresh (the store reopened with the current setting).
    void refresh();

private:
    void showRecords();
    void showValues();
    void importBackups();
    void importFile();
    void serviceReport();
    // Opens "Drift" on the chosen calibrator, and on the chosen value's factor if it has one.
    void showDrift();
    void say(const QString& text);
    RecordStore& store();

    AppContext& m_context;
    QString m_localFile;
    std::unique_ptr<RecordStore> m_store;
    QTreeWidget* List_Calibrators = nullptr;
    QTreeWidget* List_Records = nullptr;
    QTreeWidget* List_Values = nullptr;
    QLineEdit* Text_Serial = nullptr;
    QLineEdit* Text_Model = nullptr;
    QLineEdit* Text_Date = nullptr;
    QLabel* Label_Status = nullptr;
};
