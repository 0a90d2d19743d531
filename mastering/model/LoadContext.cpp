/*
 * Keeps a per-thread chain of load contexts: constructing one makes it current, and destroying it,
 * innermost first, restores its predecessor.
 */
#include "mastering/model/LoadContext.h"

namespace {
thread_local CProjectLoadContext* t_pCurrent = nullptr;
}

CProjectLoadContext::CProjectLoadContext(CBTree* pIndex) : index(pIndex), m_pPrevious(t_pCurrent)
{
    t_pCurrent = this;
}

CProjectLoadContext::~CProjectLoadContext()
{
    t_pCurrent = m_pPrevious;
}

CProjectLoadContext* CProjectLoadContext::Current()
{
    return t_pCurrent;
}
