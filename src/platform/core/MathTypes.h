#pragma once
// Game math: x right, y up, z forward (left-handed); Euler angles in degrees applied z, then x,
// then y; a positive yaw turns +z toward +x; a negative pitch lifts the nose.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace pileup {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

namespace math {

constexpr float kEpsilon = 1.401298e-45f;  // smallest positive float (a denormal), as the engine's epsilon
constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

inline Quat Identity() { return Quat(1.f, 0.f, 0.f, 0.f); }
// Rotation from Euler angles in degrees (z, then x, then y).
Quat Euler(const Vec3& degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
// Euler angles in degrees, each in [0, 360).
Vec3 ToEuler(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
// Shortest rotation turning `from` onto `to`.
Quat FromToRotation(const Vec3& from, const Vec3& to);
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
float Angle(const Quat& a, const Quat& b);  // degrees
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);
float MoveTowards(float current, float target, float maxDelta);
// Difference a -> b the short way round, in (-180, 180].
float DeltaAngle(float a, float b);
float LerpAngle(float a, float b, float t);
float Repeat(float t, float length);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);
bool Approximately(float a, float b);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
Vec3 ClampMagnitude(const Vec3& v, float maxLength);
float Magnitude(const Vec3& v);
Vec3 Normalized(const Vec3& v);  // zero for tiny vectors
float Distance(const Vec3& a, const Vec3& b);
bool IsFinite(const Vec3& v);
bool IsFinite(float v);

}  // namespace math
}  // namespace pileup
