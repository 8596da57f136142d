#pragma once

#include <QString>

// Log texts that tell a step or a failure, worded in one place: the code writes them and the tests that
// wait for the step or check the failure look for them. A text that ends in a blank is followed by a value.
namespace LogText {

// The application
inline const QString appStarted = QStringLiteral("苔原音乐 启动，日志: ");  // + the log file
inline const QString appQuitting = QStringLiteral("应用退出，停止接收端");
inline const QString mainWindowCreated = QStringLiteral("主窗口已创建");
inline const QString installPostponed = QStringLiteral("录音进行中，推迟安装更新 ");  // + the version
// + the settings file, ": " and why
inline const QString updateSettingsInvalid = QStringLiteral("更新设置无效，自动更新已关闭: ");

// The receiver
inline const QString receiverReady = QStringLiteral("接收端已就绪");
inline const QString receiverStopped = QStringLiteral("接收端已停止");
inline const QString receiverStartFailed = QStringLiteral("启动失败: ");  // + why
inline const QString helperStarted = QStringLiteral(" 已启动 PID ");      // after the helper's name; + its pid
// + the status, then unexpectedExit unless the receiver was being stopped
inline const QString receiverProgramExited = QStringLiteral("shairport-sync 退出，状态码 ");
inline const QString unexpectedExit = QStringLiteral("（非预期）");
inline const QString metadataFifoWaiting = QStringLiteral("等待元数据 FIFO: ");  // + the pipe
inline const QString metadataFifoConnected = QStringLiteral("元数据 FIFO 已连接");
inline const QString audioFifoWaiting = QStringLiteral("等待音频 FIFO: ");  // + the pipe
inline const QString audioFifoConnected = QStringLiteral("音频 FIFO 已连接，开始边播边存");
inline const QString segmentStarted = QStringLiteral("开始录音段 ");              // + the segment file
inline const QString segmentCreateFailed = QStringLiteral("无法创建录音段 ");     // + the segment file, ": " and why
inline const QString segmentWriteFailed = QStringLiteral("写入录音段失败 ");      // + the segment file, ": " and why
inline const QString segmentWriteResumed = QStringLiteral("录音段恢复写入: ");    // + the segment file
inline const QString playbackStartFailed = QStringLiteral("音频播放启动失败: ");  // + why
inline const QString playbackRebuilding = QStringLiteral("音频播放启动失败，按当前输出设备重建引擎");
inline const QString playbackGaveUp = QStringLiteral("音频播放重建后仍无法启动，本次会话将不播放");

// The export to the music collection
inline const QString exportConvertFailed = QStringLiteral("转换 M4A 失败: ");           // + the file, ": " and why
inline const QString exportHandOverFailed = QStringLiteral("加入 Apple Music 失败: ");  // + why

// The desktop lyrics
inline const QString desktopLyricsPanelCreated = QStringLiteral("桌面歌词浮窗已创建");

}  // namespace LogText
