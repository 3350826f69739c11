// A body prepared once at start and served many times: kept as is and precompressed with
// Brotli and gzip, each form with its own strong entity tag, answered with 304 when the
// client already holds the form it would get.
#pragma once

#include <memory>
#include <string>

#include "http/message.hpp"
#include "http/negotiation.hpp"

namespace orlune::http {

class Resource {
 public:
  // `compress` is false for bodies that are compressed already (PNG, JPEG, fonts); a coded
  // form is kept only where it is smaller than the body itself.
  Resource(std::string body, std::string contentType, std::string cacheControl, bool compress);

  // Answers GET or HEAD: picks the form by Accept-Encoding, then 200 with that form, or 304
  // when If-None-Match names its tag. Sets Content-Type, Content-Encoding, ETag,
  // Cache-Control and Vary.
  Response respond(const Request& request) const;

  const std::string& etag(Encoding e) const;
  const std::string& bytes(Encoding e) const;  // the form that `e` selects (identity if none)
  std::size_t size() const { return identity_.bytes->size(); }

 private:
  struct Form {
    std::shared_ptr<const std::string> bytes;
    std::string etag;
  };
  const Form& formFor(Encoding e) const;

  std::string contentType_;
  std::string cacheControl_;
  Form identity_, brotli_, gzip_;  // brotli_/gzip_ have no bytes when not kept
};

}  // namespace orlune::http
