#include "QNCriticalSection.h"

void cQNCriticalSection::Lock() {
    m_section.Enter();
}

void cQNCriticalSection::Unlock() {
    m_section.Leave();
}
