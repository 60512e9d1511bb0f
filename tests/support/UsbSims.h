#pragma once

#include "AppFixture.h"
#include "FtdiSysfs.h"
#include "FtdiTree.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

class LinkContext;
class UsbLink;

// Simulated instruments plugged in as FTDI USB devices, in a device tree of the test's own:
// the USB link's real code finds them in the fake sysfs and talks to them through their
// pseudo-terminals.
class UsbSims {
public:
    UsbSims();
    ~UsbSims();

    // Plugs a simulated instrument in as ttyUSB<n>.
    SimPort& plug(int n, const QByteArray& serial,
                  k500sim::CalibratorModel::Family family = k500sim::CalibratorModel::Family::K500,
                  const QByteArray& product = k500sim::FtdiTree::kDefaultProduct);
    // Pulls it out: the line drops and its sysfs entries and node go.
    void unplug(int n);

    FtdiRoots roots() const { return {tree.sysfsRoot(), tree.devRoot()}; }
    // A USB link of `links` that finds these devices, made its USB link.
    UsbLink& attachTo(LinkContext& links) const;

    QTemporaryDir dir;
    k500sim::FtdiTree tree;
    std::map<int, std::unique_ptr<SimPort>> sims;
};

// For as long as it lives, this process is held to file permissions and to terminals kept
// exclusive by another program as any user is, even when it runs as root (the effective
// capabilities that override them are set aside).
class OrdinaryUser {
public:
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_changed = false;
};
