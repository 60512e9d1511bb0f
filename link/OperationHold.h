#pragma once

#include "LinkContext.h"

// Holds the link's operation (LinkContext::holdOperation) for as long as it lives, for an
// operation that has no window of its own: a command of the command line, a task called
// without a parent. When another operation held the link already, it holds nothing.
class OperationHold {
public:
    OperationHold(LinkContext& links, const void* holder)
        : m_links(links), m_holder(holder), m_held(links.holdOperation(holder)) {}
    ~OperationHold() {
        if (m_held)
            m_links.releaseOperation(m_holder);
    }
    OperationHold(const OperationHold&) = delete;
    OperationHold& operator=(const OperationHold&) = delete;

private:
    LinkContext& m_links;
    const void* m_holder;
    bool m_held;
};
