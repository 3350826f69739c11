#include "http/errors.hpp"

#include "core/json.hpp"

namespace orlune::http {

ErrorInfo errorInfo(ApiError e) {
  switch (e) {
    case ApiError::BadRequest: return {400, "bad request", "请求无效"};
    case ApiError::InvalidBody: return {400, "invalid body", "请求格式错误"};
    case ApiError::UnsupportedMediaType: return {415, "unsupported media type", "请求须为 JSON"};
    case ApiError::NotFound: return {404, "not found", "请求的内容不存在"};
    case ApiError::MethodNotAllowed: return {405, "method not allowed", "不支持该请求方式"};
    case ApiError::UnknownProduct: return {404, "unknown product", "未知的产品"};
    case ApiError::OriginNotAllowed: return {403, "origin not allowed", "来源未获允许"};
    case ApiError::BodyTooLarge: return {413, "body too large", "请求内容过大（上限 1 MB）"};
    case ApiError::HeaderTooLarge: return {431, "header too large", "请求头过大"};
    case ApiError::Busy: return {503, "busy", "服务繁忙，请稍后重试"};
    case ApiError::StoreUnavailable:
      return {503, "store unavailable", "服务暂时不可用，请稍后重试"};
    case ApiError::Internal: break;
  }
  return {500, "internal error", "服务出错，请稍后重试"};
}

Response errorResponse(ApiError e, std::string_view message) {
  ErrorInfo info = errorInfo(e);
  Json body = {
      {"ok", false}, {"error", info.code}, {"message", message.empty() ? info.message : message}};
  return jsonResponse(info.status, dumpJson(body));
}

Response jsonResponse(int status, std::string body) {
  Response r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.set("Cache-Control", "no-store");
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

}  // namespace orlune::http
