/*
 * Builds the instrument's four command groups and answers one command line at a time. The
 * constructor wires the setup command that clears factors into the calibration-data table; the
 * adjustment group gets a reference to that table. `handle` runs in a fixed order: trim and log
 * the line, go silent while unresponsive, use a fixed reply when one is set, then try the model's
 * own command table by upper-cased header. Failing those, it offers the whole line to each group
 * in turn, and any line nobody takes gets "*9". The instrument clock is an offset kept over a
 * replaceable time source.
 */
#include "CalibratorModel.h"

#include "AdjustGroup.h"
#include "AdminGroup.h"
#include "CalDataGroup.h"
#include "SpecGroup.h"

namespace k500sim {

namespace {

// The identity reply and build text that each family reports.
struct FamilyProfile {
    const char* identity;
    const char* build;
};

FamilyProfile profileOf(CalibratorModel::Family family) {
    switch (family) {
    case CalibratorModel::Family::K500:
        return {"Raroredodi,K524,100123,V2.04", "Build 1187"};
    case CalibratorModel::Family::K940:
        return {"Raroredodi,K940,100940,V1.10", "Build 0412"};
    case CalibratorModel::Family::V746:
        return {"Raroredodi,V746,200746,V3.01", "Build 2210"};
    case CalibratorModel::Family::Foreign:
        break;
    }
    // Reached for Family::Foreign, whose case breaks out of the switch, and for any value the
    // switch does not name.
    return {"Othermaker,DMM4000,77,1.0", "Build 1"};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// The raw group pointers are taken before each unique_ptr is moved into m_groups; moving a
// unique_ptr leaves the object where it is, so they stay valid for the model's lifetime.
CalibratorModel::CalibratorModel(Family family)
    : m_family(family), m_identity(QString::fromLatin1(profileOf(family).identity)),
      m_now([] { return QDateTime::currentDateTime(); }) {
    auto calData = std::make_unique<CalDataGroup>();
    auto adjust = std::make_unique<AdjustGroup>(*calData);
    auto admin = std::make_unique<AdminGroup>();
    auto spec = std::make_unique<SpecGroup>();
    // "CC" is a setup command, but what it clears is the factor table.
    admin->setClearFactors([table = calData.get()] { table->clearFactors(); });
    m_calData = calData.get();
    m_spec = spec.get();
    m_adjust = adjust.get();
    m_admin = admin.get();
    // The push order is the order groups are offered a line: calData first, so a bare "CAL:PRINT",
    // which it declines, reaches the adjustment group after it.
    m_groups.push_back(std::move(calData));
    m_groups.push_back(std::move(spec));
    m_groups.push_back(std::move(adjust));
    m_groups.push_back(std::move(admin));
}

CalibratorModel::~CalibratorModel() = default;

std::optional<CalibratorModel::Family> CalibratorModel::familyNamed(const QString& name) {
    static const QHash<QString, Family> families = {{QStringLiteral("k500"), Family::K500},
                                                    {QStringLiteral("k940"), Family::K940},
                                                    {QStringLiteral("v746"), Family::V746},
                                                    {QStringLiteral("foreign"), Family::Foreign}};
    // The name is lower-cased before lookup, so "K500" and "k500" both match.
    const auto it = families.constFind(name.toLower());
    if (it == families.constEnd())
        return std::nullopt;
    return it.value();
}

QByteArray CalibratorModel::handle(const QByteArray& line) {
    const QByteArray command = line.trimmed();
    if (command.isEmpty())
        return {};
    // Logging comes before the busy check, so lines sent while the instrument is silent still show
    // in the command log.
    m_log.append(QString::fromLatin1(command));
    if (unresponsive())
        return {};
    // Fixed replies are matched on the trimmed line exactly as sent, case included, and take
    // precedence over every command and mode check.
    if (const auto fixed = m_fixedReplies.constFind(command); fixed != m_fixedReplies.constEnd())
        return fixed.value();

    // Header and argument are separated by the first blank; the header is matched
    // without regard to case because operators type these by hand on a terminal.
    qsizetype split = 0;
    while (split < command.size() && !isBlank(command.at(split)))
        ++split;
    const QByteArray header = command.left(split).toUpper();
    const QByteArray args = command.mid(split).trimmed();

    const auto& table = commandTable();
    if (const auto it = table.constFind(header); it != table.constEnd())
        return (this->*(it.value()))(args);
    for (const auto& group : m_groups)
        if (auto reply = group->handle(*this, command))
            return *reply;
    return status(9);
}

void CalibratorModel::setClock(std::function<QDateTime()> now) {
    // The offset is kept: a test that freezes the host clock still sees any time the
    // instrument was told to keep, relative to the new source.
    m_now = std::move(now);
}

QDateTime CalibratorModel::instrumentTime() const {
    // Example: setting instrument time one hour ahead of the source stores 3600000 ms, and every
    // later reading adds that to whatever m_now returns.
    return m_now().addMSecs(m_clockOffsetMs);
}

void CalibratorModel::setInstrumentTime(const QDateTime& time) {
    m_clockOffsetMs = m_now().msecsTo(time);
}

std::optional<QByteArray> CalibratorModel::requireMode(Mode needed) const {
    if (m_mode == needed)
        return std::nullopt;
    switch (needed) {
    case Mode::Setup:
        return status(6);
    case Mode::Calibration:
        return status(7);
    // Needing Mode::None only gets here when some mode is active, and yields no refusal.
    case Mode::None:
        break;
    }
    return std::nullopt;
}

QString CalibratorModel::identityField(int index, const QString& fallback) const {
    // Example: for "a,b,c,d", index 1 gives "b"; a missing or blank field gives `fallback`.
    const QStringList fields = m_identity.split(QLatin1Char(','));
    if (index < fields.size() && !fields.at(index).trimmed().isEmpty())
        return fields.at(index).trimmed();
    return fallback;
}

QString CalibratorModel::buildText() const {
    return QString::fromLatin1(profileOf(m_family).build);
}

} // namespace k500sim
