// MessageBoxA over SDL's message box.
#include <cstdio>
#include <vector>

#include "internal.h"
#include "win32sdl.h"

namespace {

// Any nonzero value is returned by every MessageBoxA call without showing a box; 0 means the box
// is shown.
int g_iAutomaticAnswer = 0;

struct Choice {
  int iId;
  const char* szText;
};

std::vector<Choice> ChoicesFor(UINT uType) {
  // Types not listed here get a single OK button.
  switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

// What closing the box without a button means: Cancel where there is one, otherwise the
// last button (No, Ignore, OK), the answer that commits to the least.
int DismissAnswer(const std::vector<Choice>& choices) {
  for (const Choice& choice : choices) {
    if (choice.iId == IDCANCEL) return IDCANCEL;
  }
  // ChoicesFor always returns at least one button, so back() has an element.
  return choices.back().iId;
}

Uint32 IconFlags(UINT uType) {
  switch (uType & MB_ICONMASK) {
    case MB_ICONHAND: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    default:  // SDL has no question mark; the information icon is the nearest
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

}  // namespace

void Win32SetMessageBoxAnswer(int iAnswer) { g_iAutomaticAnswer = iAnswer; }

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (g_iAutomaticAnswer != 0) return g_iAutomaticAnswer;
  const std::vector<Choice> choices = ChoicesFor(uType);
  // The default-button bits shifted down give a button index, so MB_DEFBUTTON2 selects index 1.
  const size_t uDefault = (uType & MB_DEFMASK) >> 8;
  const int iDismiss = DismissAnswer(choices);

  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < choices.size(); ++i) {
    Uint32 uFlags = 0;
    // An index past the last button falls back to the first: MB_DEFBUTTON3 on MB_OKCANCEL makes OK
    // the default.
    if (i == (uDefault < choices.size() ? uDefault : 0)) {
      uFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    // Escape picks Cancel where the box has one.
    if (choices[i].iId == IDCANCEL) uFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(SDL_MessageBoxButtonData{uFlags, choices[i].iId, choices[i].szText});
  }
  // A window that is never mapped on screen is not used as the box's parent.
  const win32::Window* pOwner = win32::FindWindow(hWnd);
  const SDL_MessageBoxData data{IconFlags(uType) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                pOwner != nullptr && !pOwner->bHidden ? pOwner->pSdl : nullptr,
                                lpCaption != nullptr ? lpCaption : "Error",
                                lpText != nullptr ? lpText : "",
                                static_cast<int>(buttons.size()),
                                buttons.data(),
                                nullptr};
  int iButton = -1;
  // If the box cannot be shown, SDL's error goes to stderr and the call returns 0.
  if (SDL_ShowMessageBox(&data, &iButton) != 0) {
    std::fprintf(stderr, "MessageBoxA: %s\n", SDL_GetError());
    return 0;
  }
  // SDL returns each button's id, which is set to the matching ID value. A box closed without a
  // button gives -1, which becomes the DismissAnswer choice.
  return iButton < 0 ? iDismiss : iButton;
}
