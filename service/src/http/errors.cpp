/*
 * Maps each ApiError to a status, a code and a Chinese user text, and builds JSON answers from
 * them. Both errorResponse overloads look the error up in errorInfo and finish in jsonResponse,
 * which also serves successful answers. Status and code always come from the table; a caller can
 * replace only the message or add members.
 */
#include "http/errors.hpp"

#include "core/json.hpp"

namespace orlune::http {

// The views in the result point at string literals, so they stay valid for the whole run. The
// switch has no default, which lets a compiler that checks enum switches warn about an enumerator
// without a case.
ErrorInfo errorInfo(ApiError e) {
  switch (e) {
    case ApiError::BadRequest: return {400, "bad request", "请求无效"};
    case ApiError::InvalidBody: return {400, "invalid body", "请求格式错误"};
    case ApiError::UnsupportedMediaType: return {415, "unsupported media type", "请求须为 JSON"};
    case ApiError::NotFound: return {404, "not found", "请求的内容不存在"};
    case ApiError::MethodNotAllowed: return {405, "method not allowed", "不支持该请求方式"};
    case ApiError::UnknownProduct: return {404, "unknown product", "未知的产品"};
    case ApiError::OriginNotAllowed: return {403, "origin not allowed", "来源未获允许"};
    // Limits named in these texts, such as 1 MB here or the password lengths below, are plain
    // words: changing a limit elsewhere does not change them.
    case ApiError::BodyTooLarge: return {413, "body too large", "请求内容过大（上限 1 MB）"};
    case ApiError::HeaderTooLarge: return {431, "header too large", "请求头过大"};
    case ApiError::Busy: return {503, "busy", "服务繁忙，请稍后重试"};
    case ApiError::StoreUnavailable:
      return {503, "store unavailable", "服务暂时不可用，请稍后重试"};
    // Leaves the switch for the 500 at the end, which also catches a value outside the
    // enumeration.
    case ApiError::Internal: break;
    case ApiError::Unauthorized: return {401, "unauthorized", "请先登录"};
    case ApiError::SessionExpired: return {401, "session expired", "登录已失效，请重新登录"};
    // 403 rather than 401: the token belongs to another user than the call names, while the two
    // cases above concern a missing or dead session.
    case ApiError::TokenMismatch:
      return {403, "token mismatch", "登录信息与当前账号不符，请重新登录"};
    case ApiError::IdTaken: return {409, "id taken", "该设备编号已被占用"};
    case ApiError::AccountRequired:
      return {403, "account required", "请先注册或登录账号再使用云端备份"};
    case ApiError::InvalidUsername: return {400, "invalid username", "用户名需 3-32 个字符"};
    case ApiError::UsernameSet: return {409, "username already set", "该账号已设置，无法重复设置"};
    case ApiError::UsernameTaken: return {409, "username taken", "用户名已被占用"};
    case ApiError::NoUsername: return {409, "username not set", "请先注册账号"};
    case ApiError::PasswordTooShort: return {400, "password too short", "密码至少 6 位"};
    case ApiError::PasswordTooLong: return {400, "password too long", "密码最多 20 位"};
    case ApiError::WeakPassword: return {400, "weak password", "密码需同时包含字母和数字"};
    case ApiError::WrongPassword: return {401, "wrong password", "用户名或密码错误"};
    case ApiError::InvalidCredential:
      return {401, "invalid credential", "用户名或会员号后4位不正确"};
    case ApiError::CaptchaInvalid:
      return {400, "captcha invalid", "图形码错误或已失效，请刷新重试"};
    case ApiError::TooManyAttempts: return {429, "too many attempts", "尝试次数过多，请稍后再试"};
    case ApiError::NotBound: return {409, "not bound", "尚未绑定"};
    case ApiError::LastSignIn:
      return {409, "last sign-in", "这是账号唯一的登录方式，请先设置用户名和密码再解绑"};
    // The code is not always the enumerator's words, as here and in the next line, so it cannot be
    // derived from the name.
    case ApiError::WechatConflict: return {409, "wx_bound_conflict", "该微信当前绑定其他账号"};
    case ApiError::DouyinConflict: return {409, "douyin_bound_conflict", "该抖音当前绑定其他账号"};
    case ApiError::CodeInvalid: return {400, "code invalid", "授权已失效，请重新登录"};
    case ApiError::TicketInvalid: return {400, "ticket invalid", "改绑已失效，请重新登录后再试"};
    case ApiError::ProviderUnavailable:
      return {502, "provider unavailable", "登录服务暂时不可用，请稍后重试"};
    case ApiError::ProviderNotConfigured:
      return {503, "provider not configured", "暂不支持该登录方式"};
    case ApiError::UnknownKind: return {400, "unknown kind", "未知的数据项"};
    case ApiError::ItemTooLarge: return {413, "item too large", "数据项过大（每项上限 256 KB）"};
  }
  return {500, "internal error", "服务出错，请稍后重试"};
}

Response errorResponse(ApiError e, std::string_view message) {
  ErrorInfo info = errorInfo(e);
  Json body = {
      {"ok", false}, {"error", info.code}, {"message", message.empty() ? info.message : message}};
  return jsonResponse(info.status, dumpJson(body));
}

Response errorResponse(ApiError e, std::string_view message, Json extra) {
  ErrorInfo info = errorInfo(e);
  // Anything but an object is replaced by an empty one, since the assignments below need an
  // object.
  Json body = extra.is_object() ? std::move(extra) : Json::object();
  // Written after `extra` is taken over, so these three members win: an `extra` of {"ok": true,
  // "left": 2} ends up with ok false and left 2.
  body["ok"] = false;
  body["error"] = info.code;
  body["message"] = message.empty() ? info.message : message;
  return jsonResponse(info.status, dumpJson(body));
}

Response jsonResponse(int status, std::string body) {
  Response r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.set("Cache-Control", "no-store");
  // The text is moved into a shared constant string, so copies of the Response share one body.
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

}  // namespace orlune::http
