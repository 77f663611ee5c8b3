#include "QNWinManager.h"

cQNWinManager* cQNWinManager::GetInstance() {
    static cQNWinManager manager;
    return &manager;
}

bool cQNWinManager::Startup() {
    return true;
}

void cQNWinManager::Update() {}
