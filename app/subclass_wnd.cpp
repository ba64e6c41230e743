#include "app/subclass_wnd.h"

#include <unordered_map>

// Installed on a window in place of its procedure while it has hooks. What ran before it (the
// window's own procedure, and any platform hooks older than it) is reached through CallOld.
class CSubclassDispatch : public CWndHook {
 public:
  LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    return SubclassDispatchProc(wnd->GetSafeHwnd(), msg, wParam, lParam);
  }
  // The window is going: its hooks are released and its own procedure finishes the destruction.
  void OnHookReleased(CWnd* wnd) override {
    m_bDetached = true;
    CSubclassRegistry::EraseAll(wnd->GetSafeHwnd());
  }
  LRESULT CallOld(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? CallNext(wnd, msg, wParam, lParam) : 0;
  }
  bool m_bDetached = false;
};

namespace {
std::unordered_map<uintptr_t, CSubclassWnd*>& Map() {
  static std::unordered_map<uintptr_t, CSubclassWnd*> map;
  return map;
}
}  // namespace

namespace CSubclassRegistry {
CSubclassWnd* Find(uintptr_t hwnd) {
  auto it = Map().find(hwnd);
  return it == Map().end() ? nullptr : it->second;
}

void Insert(uintptr_t hwnd, CSubclassWnd* hook) {
  CSubclassWnd* q = Find(hwnd);
  hook->m_pNext = q;
  Map()[hwnd] = hook;
  if (q) {
    hook->m_pfnOldWndProc = q->m_pfnOldWndProc;
    return;
  }
  auto* dispatch = new CSubclassDispatch;
  if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->AddHook(dispatch);
  hook->m_pfnOldWndProc = dispatch;
}

void Erase(CSubclassWnd* hook) {
  uintptr_t h = hook->m_hWnd;
  CSubclassWnd* f = Find(h);
  if (!f) return;
  if (f == hook) {
    if (hook->m_pNext) {
      Map()[h] = hook->m_pNext;
      return;
    }
    Map().erase(h);
    // The window gets back the procedure it had before its first hook.
    CSubclassDispatch* dispatch = hook->m_pfnOldWndProc;
    if (dispatch && !dispatch->m_bDetached)
      if (CWnd* wnd = CWnd::FromHandle(h)) wnd->RemoveHook(dispatch);
    delete dispatch;
    return;
  }
  for (CSubclassWnd* p = f; p; p = p->m_pNext) {
    if (p->m_pNext == hook) {
      p->m_pNext = hook->m_pNext;
      return;
    }
  }
}

void EraseAll(uintptr_t hwnd) {
  while (CSubclassWnd* hook = Find(hwnd)) hook->Subclass(0);
}
}  // namespace CSubclassRegistry

LRESULT SubclassDispatchProc(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSubclassWnd* f = CSubclassRegistry::Find(hwnd);
  if (!f) return 0;
  return f->OnMessage(msg, wParam, lParam);
}

CSubclassWnd::~CSubclassWnd() {
  if (m_hWnd) Subclass(0);
}

BOOL CSubclassWnd::Subclass(uintptr_t hwnd) {
  if (hwnd) {
    CSubclassRegistry::Insert(hwnd, this);
    m_hWnd = hwnd;
    return TRUE;
  }
  if (m_hWnd) {
    CSubclassRegistry::Erase(this);
    m_pfnOldWndProc = nullptr;
  }
  m_hWnd = 0;
  return TRUE;
}

LRESULT CSubclassWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_pNext) return m_pNext->OnMessage(msg, wParam, lParam);
  if (m_pfnOldWndProc) return m_pfnOldWndProc->CallOld(m_hWnd, msg, wParam, lParam);
  return 0;
}
