// The session's own failure messages, byte for byte as the editor matches them. A failed SDK call is
// reported by its step's label instead (require() in conversions.h).
#pragma once

namespace sessionmessages
{

// Opening a clip.
inline constexpr char kCannotLoadSdk[] = "Cannot load Mac Blackmagic RAW SDK";
inline constexpr char kNoCudaDevice[] = "No NVIDIA CUDA device. Select CPU in Settings.";
inline constexpr char kInvalidSettings[] = "Invalid RAW settings";

// The look: settings mode, gamma and the clip's and frame's processing attributes.
inline constexpr char kUnknownMode[] = "Unknown Camera RAW mode";
inline constexpr char kGammaNotSupported[] = "Requested RAW gamma is not supported by this clip";
inline constexpr char kClipAttributeReadOnly[] = "RAW clip attribute is read-only";
inline constexpr char kFrameAttributeReadOnly[] = "RAW frame attribute is read-only";

// Frames.
inline constexpr char kFrameOutsideSource[] = "BRAW frame outside source";
inline constexpr char kEmptyFrame[] = "Empty BRAW frame";

// Gyroscope samples.
inline constexpr char kGyroOutOfRange[] = "Gyroscope sample data exceeds supported range";
inline constexpr char kInvalidGyroRange[] = "Invalid gyroscope sample range";
inline constexpr char kNonFiniteGyroSample[] = "Non-finite gyroscope sample";

// Trimming.
inline constexpr char kBadTrim[] = "Trim requires a new destination and 0 < seconds <= 4";
inline constexpr char kEmptyTrim[] = "Empty trim";

} // namespace sessionmessages
