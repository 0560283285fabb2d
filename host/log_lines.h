// Every line the plug-in logs, each declared once: its name, its level and its format, with the kinds of
// its arguments (see host/log_line.h). The code writes them with Log(bus, ORVEL_HERE, line, ...); the
// operator's guide lists each text with its level, which scripts/check-guide checks against this file.
//
// One entry per declaration, in the form
//   inline constexpr LogLine<arguments> kName{kLevel, u"format"};
// which the guide's check reads.
#pragma once

#include "host/host_bus.h"
#include "host/log_line.h"

namespace orvel::log_lines {

using Text = std::u16string;
using Number = int32_t;

// The policy object.
inline constexpr LogLine<> kOpened{kLifecycleLevel, u"域信息重新注册策略:Open"};
inline constexpr LogLine<> kExecuting{kLifecycleLevel, u"域信息重新注册策略:执行"};
inline constexpr LogLine<> kClosed{kLifecycleLevel, u"域信息重新注册策略:close"};
inline constexpr LogLine<> kAbandonedWorkersAtBound{
    kDetailLevel, u"域信息重新注册策略-仍未结束的被放弃工作线程已达上限，本次不启动工作线程"};

// A failure the worker contained.
inline constexpr LogLine<Text> kContainedFailure{kDetailLevel, u"域信息重新注册策略-运行异常-%s"};

// The policy message.
inline constexpr LogLine<Text, Number> kPolicyReceived{kDetailLevel,
                                                       u"域信息重新注册策略-plcId-%s-funid-%ul"};

// The cycle's mode, and the agent folder it works in.
inline constexpr LogLine<> kEmployeeNumberMode{kDetailLevel, u"域信息重新注册策略-策略开启"};
inline constexpr LogLine<> kDomainAccountMode{kDetailLevel, u"域信息重新注册策略-Quessa"};
inline constexpr LogLine<Text> kNoAgentFolder{kDetailLevel, u"域信息重新注册策略-无法确定代理程序目录-%s"};

// The record.
inline constexpr LogLine<> kFirstPolicy{kDetailLevel, u"域信息重新注册策略-第一次下策略"};
inline constexpr LogLine<> kPolicyChanged{kDetailLevel, u"域信息重新注册策略-策略变化-重新上报"};
inline constexpr LogLine<Text> kRecordClearFailed{kDetailLevel, u"域信息重新注册策略-清除本地记录失败-%s"};
inline constexpr LogLine<Text> kRecordWriteFailed{kDetailLevel, u"域信息重新注册策略-写入本地记录失败-%s"};
inline constexpr LogLine<Text> kRecordReadFailed{kDetailLevel, u"域信息重新注册策略-读取本地记录失败-%s"};
// The age check cleared the record: its time stamp and the forcetime in weeks.
inline constexpr LogLine<Text, Number> kRecordExpired{
    kDetailLevel, u"域信息重新注册策略-本地记录已过期-time-%s-forcetime-%d周"};

// The user.
inline constexpr LogLine<> kLoadingUserLibrary{kDetailLevel, u"域信息重新注册策略-加载NAXGetUserDll.dll"};
inline constexpr LogLine<> kResolvingUserExport{kDetailLevel,
                                                u"域信息重新注册策略-获取nax_get_current_user2函数地址"};
inline constexpr LogLine<Text> kEmployeeNumber{kDetailLevel, u"域信息重新注册策略-获取员工编号-%s"};
inline constexpr LogLine<> kEmployeeNumberEmpty{kDetailLevel, u"域信息重新注册策略-获取员工编号为空"};
inline constexpr LogLine<> kEmployeeNumberInvalid{kDetailLevel, u"域信息重新注册策略-获取员工编号无效"};
inline constexpr LogLine<> kEmployeeNumberUnchanged{kDetailLevel,
                                                    u"域信息重新注册策略-获取员工编号和本地记录的一样"};
inline constexpr LogLine<> kEmployeeNumberChanged{
    kDetailLevel, u"域信息重新注册策略-获取员工编号和本地记录的不一样，更新到服务器"};
inline constexpr LogLine<Text> kDomainAccount{kDetailLevel, u"域信息重新注册策略-获取当前域用户名-%s"};
inline constexpr LogLine<> kDomainAccountNotFound{kDetailLevel, u"域信息重新注册策略-获取域用户名为空"};
inline constexpr LogLine<> kAccountNameEmpty{kDetailLevel, u"域信息重新注册策略-获取name为空"};
inline constexpr LogLine<> kAccountNameUnchanged{kDetailLevel,
                                                 u"域信息重新注册策略-获取员工name和本地记录的一样"};
inline constexpr LogLine<> kAccountNameChanged{
    kDetailLevel, u"域信息重新注册策略-获取name和本地记录的不一样，更新到服务器"};

// The request and the hand-over.
inline constexpr LogLine<> kRegistLibraryLoaded{kDetailLevel, u"域信息重新注册策略-ini 1"};
inline constexpr LogLine<Text> kServerAnswer{kDetailLevel, u"域信息重新注册策略-服务器返回-%s"};
inline constexpr LogLine<> kRegistLibraryMissing{kDetailLevel, u"域信息重新注册策略-kelmRegist.dll 加载失败"};
inline constexpr LogLine<Text> kRequestFailed{kDetailLevel, u"域信息重新注册策略-服务器请求失败-%s"};
inline constexpr LogLine<> kRegistExportMissing{kDetailLevel,
                                                u"域信息重新注册策略-kelmRegist.dll 函数加载失败"};
inline constexpr LogLine<Text> kRegInfoSent{kDetailLevel, u"域信息重新注册策略-发送Dovrin数据-%s"};
inline constexpr LogLine<> kRegistered{kDetailLevel, u"域信息重新注册策略-重新注册成功"};
inline constexpr LogLine<> kFrameworkNotified{kDetailLevel, u"域信息重新注册策略-通知框架成功"};

// Why the step of the line before failed: the call and its cause.
inline constexpr LogLine<Text> kFailureCause{kDetailLevel, u"域信息重新注册策略-失败原因-%s"};

}  // namespace orvel::log_lines
