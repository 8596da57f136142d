#pragma once

#include <QString>

// Log texts that say a step was reached, worded in one place: the code that reaches the step writes
// them and the tests that wait for the step look for them. A text that ends in a blank is followed
// by a value.
namespace LogText {

// The application
inline const QString appStarted = QStringLiteral("苔原音乐 启动，日志: ");  // + the log file
inline const QString appQuitting = QStringLiteral("应用退出，停止接收端");
inline const QString mainWindowCreated = QStringLiteral("主窗口已创建");
inline const QString installPostponed = QStringLiteral("录音进行中，推迟安装更新 ");  // + the version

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
inline const QString segmentStarted = QStringLiteral("开始录音段 ");  // + the segment file
inline const QString playbackRebuilding = QStringLiteral("音频播放启动失败，按当前输出设备重建引擎");
inline const QString playbackGaveUp = QStringLiteral("音频播放重建后仍无法启动，本次会话将不播放");

// The desktop lyrics
inline const QString desktopLyricsPanelCreated = QStringLiteral("桌面歌词浮窗已创建");

}  // namespace LogText
