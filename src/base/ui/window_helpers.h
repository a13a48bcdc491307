// Window helpers shared by several window modules: the screen cursor of edge
// dragging, combo boxes filled with automatic width, popup menus built and
// switched by item tags (the map-editing actions use these), the swap of
// two actions' appearance, and solid rectangles drawn over the screen or a
// window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QWidget;
struct TRect;

// Hit code: 16 plus side bits 1 top, 2 right, 4 bottom, 8 left; 0 restores
// the default cursor; codes without a cursor leave it unchanged.
void N_SetResizeCursor(int32_t AHitCode);

// Items (CP1251) replace the combo box's; AItemIndex is selected. AMaxWidth
// 0 means the current width; a positive result sets the width to the
// smaller of it and the widest text + 25 (24 when all texts are empty).
void N_SetComboBoxItems(QComboBox* ACombo, const std::vector<std::string>& AStrings, int32_t AItemIndex,
                        int32_t AMaxWidth);

// The menu N_AddPopupMenuItem appends to and the handler its items call: the
// state of the menu being built, which an action sets right before it
// builds its menu.
extern QMenu* N_CurPopupMenu;
extern std::function<void(QAction*)> N_CurMenuItemClick;

// Appends an item tagged AIndex (its tag: QAction::data()) captioned by the
// menu-text table (TN_MenuTextHooks in base/hooks.h; without it the index
// itself); AShortCutKey is a virtual-key code or -1. AIndex above 65534
// asserts "Bad AGSInd"; a key above 65535 raises p3::ERangeError.
QAction* N_AddPopupMenuItem(int32_t AIndex, int32_t AShortCutKey);
// State words: low 16 bits the tag (65535 every item), bits 16-17 the mode
// (0 visible and enabled, 1 visible and disabled, 2 hidden, 3 unchanged).
void N_SetMenuItemsState(QMenu* AMenu, const std::vector<uint32_t>& AStates);
void N_ClearPopupMenu(QMenu* AMenu);
// Tag of a menu item, -1 when it has none.
int32_t N_MenuItemTag(const QAction* AItem);

// Swaps caption, hint (tool tip and status tip), icon and image index (the
// action's "imageIndex" property) of two actions, so that one button can
// toggle between two commands. Null actions are ignored.
void K_ExchangeActionsView(QAction* A, QAction* B);

// A solid rectangle (right and bottom included, colour 0x00BBGGRR) over the
// whole screen (screen coordinates) or over a window (coordinates of the
// window's frame, non-client area included). Each is a frameless top-level
// window that covers the rectangle, lets input through and repaints itself
// until N_ClearFilledRects removes it. Where the platform cannot show
// windows on a screen (no display, the offscreen platform) or there is no
// window, the routine says so in the message log and draws nothing: false.
bool N_FillScreenRect(const TRect& ARect, int32_t AColor);
bool N_FillWindowRect(QWidget* AWindow, const TRect& ARect, int32_t AColor);
// Whether a window shown now could be seen and answered: false without an
// application, on the offscreen and minimal platforms (tests, headless
// runs) and without a screen. Modal dialogs are shown only when true.
bool N_InteractivePlatform();
// Removes every rectangle drawn; the number of those still shown.
void N_ClearFilledRects();
int32_t N_FilledRectsCount();
