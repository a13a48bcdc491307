// The raster frame as the convertor window's host (TN_RastFrameHost of the
// geometry layer): coefficients, redraws, buffer copies, pens, a component
// search group holding one foreign action, pointer shapes and the window's
// close actions; and the action that carries such a foreign action
// (TN_RFrameActionIntf) in a search group. Used by the raster windows.
#pragma once
#include <memory>

#include "geo/convertor_host.h"
#include "raster/raster_frame.h"

// An action of the frame that hands every event (code, buffer pixel, shift
// state) and every redraw to a foreign action; owns it when Owned is set.
class TN_RFAIntfAdapter : public TN_RFrameAction {
public:
  TN_RFrameActionIntf* Intf = nullptr;
  std::unique_ptr<TN_RFrameActionIntf> Owned;
  void SetActParams() override;
  void Execute() override;
  void Redraw() override;
};

class TN_RFrameHost : public TN_RastFrameHost {
public:
  explicit TN_RFrameHost(TN_Rast1Frame& AFrame) : F(AFrame) {}
  TN_Rast1Frame& F;
  TN_AffCoefs4 UserToPixCoefs() const override;
  TN_AffCoefs4 PixToUserCoefs() const override;
  TFRect CompUserRect() const override;
  void RedrawAllAndShow() override { F.RedrawAllAndShow(); }
  void CopyBufAside() override;
  void RestoreBufCopy() override;
  void ShowBufOnScreen() override { F.ShowBufOnScreen(); }
  void DrawPolyline(const TDPoint* APoints, int32_t ACount, const TN_PenAttr& APen) override;
  void DrawRect(const TFRect& ARect, const TN_PenAttr& APen) override;
  void AddSearchGroup(const std::string& AName, TN_RFrameActionIntf* AAction) override;
  void RemoveSearchGroup(const std::string& AName) override { F.DeleteSGroup(AName); }
  void SetCursorByHit(int32_t AHitCode) override;
  void AddCloseAction(const std::string& AName, std::function<void()> AAction) override;
  void DisableCloseAction(const std::string& AName) override;
};

// The frame's host, made on first use and freed with the frame's objects.
TN_RastFrameHost* N_RFrameHost(TN_Rast1Frame& AFrame);
// Runs the frame's close actions once (the raster window's close).
void N_RunRFrameCloseActions(TN_Rast1Frame& AFrame);
