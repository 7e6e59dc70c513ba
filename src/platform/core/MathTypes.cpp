/*
 * Rotation and interpolation helpers that take and return angles in degrees, with +X right, +Y up
 * and +Z forward. The rotation builders pass directions through Normalized, which turns a
 * near-zero vector into zero, and answer that with the identity instead of dividing by zero.
 * ToEuler undoes the axis order of Euler, so the two must change together.
 */
#include "platform/core/MathTypes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pileup::math {

Quat AngleAxis(float degrees, const Vec3& axis) {
    Vec3 a = Normalized(axis);
    if (a == Vec3(0.f)) return Identity();
    return glm::angleAxis(degrees * kDeg2Rad, a);
}

// Products apply right to left: Z first, then X, then Y.
Quat Euler(const Vec3& d) { return AngleAxis(d.y, Vec3(0, 1, 0)) * AngleAxis(d.x, Vec3(1, 0, 0)) * AngleAxis(d.z, Vec3(0, 0, 1)); }

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.f);
    // fmod keeps the sign, so -90 becomes 270. A tiny negative can round up to 360 exactly, which
    // the next check turns into 0.
    if (r < 0.f) r += 360.f;
    if (r >= 360.f) r -= 360.f;
    return r;
}

Vec3 ToEuler(const Quat& qIn) {
    Quat q = glm::normalize(qIn);
    Vec3 f = q * Vec3(0, 0, 1);
    Vec3 r = q * Vec3(1, 0, 0);
    Vec3 u = q * Vec3(0, 1, 0);
    // In Euler's order forward.y is -sin(pitch). The clamp keeps rounding from pushing asin
    // outside its domain into NaN.
    float sx = std::clamp(-f.y, -1.f, 1.f);
    float x = std::asin(sx);
    float y, z;
    // Past about 89.2 degrees of pitch, cos(pitch) is too small for yaw and roll to be told apart.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(f.x, f.z);
        z = std::atan2(r.y, u.y);
    } else {
        // Gimbal lock: put the whole turn into yaw.
        z = 0.f;
        y = std::atan2(-r.z, r.x);
    }
    return Vec3(Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg));
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = Normalized(from), b = Normalized(to);
    if (a == Vec3(0.f) || b == Vec3(0.f)) return Identity();
    float d = glm::dot(a, b);
    if (d > 0.999999f) return Identity();
    // Opposite vectors have a zero cross product, so a half turn about a perpendicular axis is
    // used: from X, or from Y when a itself lies along X.
    if (d < -0.999999f) {
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(Vec3(0, 1, 0), a);
        return glm::angleAxis(3.14159265f, glm::normalize(axis));
    }
    Vec3 c = glm::cross(a, b);
    // 1 + cos and the cross product are in the ratio of the half-angle quaternion. For 90 degrees
    // w is 1 and the vector has length 1, normalised to 0.707 each, the cosine and sine of 45.
    Quat q(1.f + d, c.x, c.y, c.z);
    return glm::normalize(q);
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = Normalized(forward);
    if (f == Vec3(0.f)) return Identity();
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, -1), f);  // looking straight up or down
    // Reached when forward lies along Z and up gives no usable cross product either.
    if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, so the sign of the dot is dropped.
    float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.f);
    return d > 0.999999f ? 0.f : 2.f * std::acos(d) * kRad2Deg;
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    // Angle reports 0 below roughly 0.16 degrees, so this both snaps to the goal and avoids
    // dividing by zero.
    if (angle == 0.f) return to;
    return glm::slerp(from, to, std::min(1.f, maxDegrees / angle));
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.f; }
float MoveTowards(float c, float t, float m) { return std::abs(t - c) <= m ? t : c + (t > c ? m : -m); }
// floor makes negatives wrap upwards: Repeat(-30, 360) is -30 + 360 = 330.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }

float DeltaAngle(float a, float b) {
    // The short way round: from 350 to 10 gives 20, while from 10 to 350 gives 340, then -20.
    float d = Repeat(b - a, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    // A polynomial approximation of exp(-x), the decay of a critically damped spring.
    float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the gap limits the speed. The target is moved to match, so the real one stays in
    // original for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // On reaching or passing the real target, stop on it with zero velocity so the value doesn't
    // swing back.
    if ((original - current > 0.f) == (out > original)) {
        out = original;
        velocity = dt > 0.f ? (out - original) / dt : 0.f;
    }
    return out;
}

bool Approximately(float a, float b) {
    // The tiny absolute floor lets two zeros compare equal, since the relative tolerance is then
    // 0.
    return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1.1754944e-38f * 8.f);
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

Vec3 MoveTowards(const Vec3& c, const Vec3& t, float m) {
    Vec3 d = t - c;
    float len = glm::length(d);
    // The zero-length test matters for a negative m, where len <= m fails and the division would
    // be by zero.
    if (len <= m || len == 0.f) return t;
    return c + d / len * m;
}

Vec3 ClampMagnitude(const Vec3& v, float maxLength) {
    float l = glm::length(v);
    return l > maxLength && l > 0.f ? v / l * maxLength : v;
}

float Magnitude(const Vec3& v) { return glm::length(v); }
Vec3 Normalized(const Vec3& v) {
    float l = glm::length(v);
    return l > 1e-5f ? v / l : Vec3(0.f);
}
float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
bool IsFinite(float v) { return std::isfinite(v); }
bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace pileup::math
