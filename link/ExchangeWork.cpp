#include "ExchangeWork.h"

#include "LinkContext.h"
#include "Transport.h"

namespace {

// The work in the shape of a transport, so that the guard treats it as any exchange.
class WorkTransport : public Transport {
public:
    WorkTransport(const QString& link, const std::function<void()>& work)
        : m_link(link), m_work(work) {}
    QString exchange(const QString&, bool, short, short) override {
        ran = true;
        m_work();
        return {};
    }
    QString describe() const override { return {}; }
    QString traceName() const override { return m_link; }
    bool ran = false;

private:
    const QString m_link;
    const std::function<void()>& m_work;
};

} // namespace

bool RunAsExchange(LinkContext& links, const QString& link, const QString& what,
                   const std::function<void()>& work) {
    WorkTransport transport(link, work);
    links.exchange(transport, what, true, 0, 0);
    return transport.ran;
}
