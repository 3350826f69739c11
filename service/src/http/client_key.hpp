// Who a connection counts as for the per-client connection cap.
#pragma once

#include <algorithm>

#include <boost/asio/ip/address.hpp>

namespace orlune::http {

// The client as the connection caps count it: an IPv4 address, or the /64 network of an
// IPv6 address (one subscriber line is usually given a whole /64, so counting single
// addresses would give one client 2^64 caps). IPv4-mapped addresses count as IPv4.
// "2001:db8:1:2:aaaa::1" -> "2001:db8:1:2::"; "::ffff:192.0.2.7" -> "192.0.2.7".
inline boost::asio::ip::address clientKey(const boost::asio::ip::address& a) {
  namespace ip = boost::asio::ip;
  if (!a.is_v6()) return a;
  ip::address_v6 v6 = a.to_v6();
  if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6);
  ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return ip::address_v6(bytes);
}

}  // namespace orlune::http
