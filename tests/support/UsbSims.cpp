/*
 * Plugs simulated instruments into a fake FTDI device tree in a private temporary folder, each one
 * served by a pseudo-terminal at the node the tree makes. It gives a link context a USB link whose
 * library looks only in that tree. OrdinaryUser drops the file-override and admin capabilities
 * from the effective set while it lives, and restores only what it dropped.
 */
#include "UsbSims.h"

#include "LinkContext.h"
#include "SysfsFtdiLibrary.h"
#include "UsbLink.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

UsbSims::UsbSims() : tree(dir.path()) {}

UsbSims::~UsbSims() = default;

SimPort& UsbSims::plug(int n, const QByteArray& serial, k500sim::CalibratorModel::Family family,
                       const QByteArray& product) {
    // The one it replaces goes first: its pseudo-terminal's number may come round again, and
    // it would take the new link with it.
    sims.erase(n);
    auto sim = std::make_unique<SimPort>(family);
    // If either the tree entry or the server fails to come up, the run stops here.
    if (!tree.plug(n, serial, product) || !sim->server.start(tree.nodePath(n)))
        qFatal("cannot plug in a simulated USB device");
    SimPort& ref = *sim;
    // The reference stays valid after the move because the map now owns the same heap object.
    sims[n] = std::move(sim);
    return ref;
}

void UsbSims::unplug(int n) {
    if (auto it = sims.find(n); it != sims.end())
        it->second->server.hangUp(); // takes the node with it
    // The tree entry is removed even for a number with no simulator in the map.
    tree.unplug(n);
}

UsbLink& UsbSims::attachTo(LinkContext& links) const {
    links.setUsb(std::make_unique<UsbLink>(links, std::make_unique<SysfsFtdiLibrary>(roots())));
    return links.usb();
}

namespace {

// Mask of the three capabilities set aside, laid out over the two 32-bit halves that make up the
// capability sets.
constexpr quint64 kOverrides = (quint64(1) << CAP_DAC_OVERRIDE) |
                               (quint64(1) << CAP_DAC_READ_SEARCH) | (quint64(1) << CAP_SYS_ADMIN);

// Reads or writes the calling thread's capabilities in the version 3 layout (two 32-bit words, pid
// 0), and returns false on any error.
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

OrdinaryUser::OrdinaryUser() {
    __user_cap_data_struct data[2] = {};
    // If the capabilities cannot be read, ok() stays false and nothing is changed.
    if (!capabilities(data, false))
        return;
    // The two words are joined into one 64-bit value so the mask can be tested and cleared in one
    // step.
    const quint64 effective = data[0].effective | (quint64(data[1].effective) << 32);
    if ((effective & kOverrides) == 0) {
        m_ok = true; // an ordinary user already
        return;
    }
    const quint64 reduced = effective & ~kOverrides;
    data[0].effective = quint32(reduced);
    data[1].effective = quint32(reduced >> 32);
    // m_changed is set only when the write succeeded, so the destructor puts back bits only after
    // a real change.
    m_ok = m_changed = capabilities(data, true);
}

OrdinaryUser::~OrdinaryUser() {
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    // The destructor rereads the current sets and ORs the three bits back in, keeping any other
    // change made in the meantime.
    data[0].effective |= quint32(kOverrides);
    data[1].effective |= quint32(kOverrides >> 32);
    capabilities(data, true);
}
