// Declarations of the RAW SDK's types, constants and interfaces as the program uses them, loaded at run time.
#pragma once

#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

// FourCC constants read as the big-endian value of their four characters.
constexpr uint32_t fourCC(const char (&c)[5])
{
    // Each character passes through uint8_t before it is widened, so a byte of 0x80 or above can't
    // sign-extend into the higher bits where char is signed. "cpub" gives 0x63, 0x70, 0x75, 0x62
    // and so 0x63707562. The parameter is a reference to exactly five chars, four plus the
    // terminator, so a literal of another length does not compile.
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

// The tag types are typedefs of uint32_t, so a value the SDK reports is held even if no enumerator
// matches it. The price is that the compiler accepts a tag of one kind where another is expected.
typedef uint32_t BlackmagicRawPipeline;
enum : BlackmagicRawPipeline {
    blackmagicRawPipelineCPU = fourCC("cpub"),
    blackmagicRawPipelineCUDA = fourCC("cuda"),
    blackmagicRawPipelineMetal = fourCC("metl"),
    blackmagicRawPipelineOpenCL = fourCC("opcl"),
};

typedef uint32_t BlackmagicRawInterop;
enum : BlackmagicRawInterop {
    blackmagicRawInteropNone = fourCC("none"),
    // The two trailing spaces are part of the tag: "gl  " is 0x676C2020, and without them the
    // literal would be too short for fourCC.
    blackmagicRawInteropOpenGL = fourCC("gl  "),
};

typedef uint32_t BlackmagicRawResolutionScale;
enum : BlackmagicRawResolutionScale {
    blackmagicRawResolutionScaleFull = fourCC("full"),
    blackmagicRawResolutionScaleHalf = fourCC("half"),
    blackmagicRawResolutionScaleQuarter = fourCC("qrtr"),
    // The spelling inside the quotes is the value sent to the SDK, so it must stay as it is,
    // however odd it reads.
    blackmagicRawResolutionScaleEighth = fourCC("eith"),
};

typedef uint32_t BlackmagicRawResourceFormat;
enum : BlackmagicRawResourceFormat {
    blackmagicRawResourceFormatRGBAU8 = fourCC("rgba"),
    blackmagicRawResourceFormatBGRAU8 = fourCC("bgra"),
    blackmagicRawResourceFormatRGBU16 = fourCC("16il"),
    blackmagicRawResourceFormatRGBAU16 = fourCC("16al"),
    blackmagicRawResourceFormatRGBF32 = fourCC("f32s"),
};

typedef uint32_t BlackmagicRawResourceType;
enum : BlackmagicRawResourceType {
    // Equal in value to blackmagicRawPipelineCPU, and the CUDA pair matches too, but the Metal and
    // OpenCL tags differ between pipeline and buffer ("metl" and "metb", "opcl" and "ocl "). A
    // pipeline value therefore can't stand in for a resource type.
    blackmagicRawResourceTypeBufferCPU = fourCC("cpub"),
    blackmagicRawResourceTypeBufferCUDA = fourCC("cuda"),
    blackmagicRawResourceTypeBufferMetal = fourCC("metb"),
    blackmagicRawResourceTypeBufferOpenCL = fourCC("ocl "),
};

typedef uint32_t BlackmagicRawClipProcessingAttribute;
enum : BlackmagicRawClipProcessingAttribute {
    // Gamma and gamut differ only in their last character, 0x67616D61 against 0x67616D74, so a
    // slip here still compiles and addresses the other attribute.
    blackmagicRawClipProcessingAttributeGamma = fourCC("gama"),
    blackmagicRawClipProcessingAttributeGamut = fourCC("gamt"),
    blackmagicRawClipProcessingAttributeColorScienceGen = fourCC("csgn"),
    blackmagicRawClipProcessingAttributeLUTMode = fourCC("lutm"),
    blackmagicRawClipProcessingAttributeHighlightRecovery = fourCC("hlry"),
    blackmagicRawClipProcessingAttributeToneCurveContrast = fourCC("tcon"),
    blackmagicRawClipProcessingAttributeToneCurveSaturation = fourCC("tsat"),
    blackmagicRawClipProcessingAttributeToneCurveMidpoint = fourCC("tmid"),
    blackmagicRawClipProcessingAttributeToneCurveHighlights = fourCC("thih"),
    blackmagicRawClipProcessingAttributeToneCurveShadows = fourCC("tsha"),
    blackmagicRawClipProcessingAttributeToneCurveWhiteLevel = fourCC("twit"),
    blackmagicRawClipProcessingAttributeToneCurveBlackLevel = fourCC("tblk"),
    blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel = fourCC("tvbl"),
};

// None of these tags equals a clip attribute's tag. They belong to the Get and Set calls of
// IBlackmagicRawFrameProcessingAttributes, though the clip calls would accept them at compile
// time.
typedef uint32_t BlackmagicRawFrameProcessingAttribute;
enum : BlackmagicRawFrameProcessingAttribute {
    blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin = fourCC("wbkv"),
    blackmagicRawFrameProcessingAttributeWhiteBalanceTint = fourCC("wbtn"),
    blackmagicRawFrameProcessingAttributeExposure = fourCC("expo"),
    blackmagicRawFrameProcessingAttributeISO = fourCC("fiso"),
};

// The SDK's tagged value: a 32-bit tag and an 8-byte slot, 16 bytes in all.
typedef int32_t BlackmagicRawVariantType;
// These numbers are the SDK's own and not those of the Windows VARIANT, where 3, for instance,
// means a signed 32-bit integer and not an unsigned 16-bit one. Constants from the two sets must
// not be mixed.
enum : BlackmagicRawVariantType {
    blackmagicRawVariantTypeEmpty = 0,
    blackmagicRawVariantTypeU8 = 1,
    blackmagicRawVariantTypeS16 = 2,
    blackmagicRawVariantTypeU16 = 3,
    blackmagicRawVariantTypeS32 = 4,
    blackmagicRawVariantTypeU32 = 5,
    blackmagicRawVariantTypeFloat32 = 6,
    blackmagicRawVariantTypeString = 7,
    blackmagicRawVariantTypeSafeArray = 8,
    blackmagicRawVariantTypeFloat64 = 9,
};

// Declared but not defined, so a Variant can carry a pointer to one while code using this header
// can't look inside it or take its size.
struct SafeArray;

// The tag decides which union member holds the value, so a writer sets both and a reader checks vt
// first. Setting a float means vt = blackmagicRawVariantTypeFloat32 and then fltVal; the tag does
// not follow the assignment.
struct Variant {
    BlackmagicRawVariantType vt;
    union {
        uint8_t uiVal;
        int16_t iVal;
        uint16_t uiVal16;
        int32_t intVal;
        uint32_t uintVal;
        float fltVal;
        double dblVal;
        // Copying a Variant copies this pointer without taking a further reference, so two copies
        // must not both release the string.
        CFStringRef bstrVal;
        SafeArray* parray;
        // Spans the whole slot, whereas a narrower member such as uiVal writes one byte and leaves
        // the other seven as they were.
        uint64_t bits;
    };
};
// The SDK reads and writes this struct through pointers, so its layout must match: 4 bytes of tag,
// 4 of padding and 8 of union make 16. On 32-bit x86 Linux the union would align to 4 and the sum
// would be 12, which stops the build here.
static_assert(sizeof(Variant) == 16, "Variant is a tag and an 8-byte slot");

// Interface identifiers, bytes in memory order.
#define BRAW_IID(name, ...) inline constexpr CFUUIDBytes name = {__VA_ARGS__};
// Each entry needs all sixteen bytes: a missing one would be filled with zero without an error,
// and the interface query would then ask for a different identifier. The macro supplies the
// semicolon, and inline keeps a single definition however many sources include the header.
BRAW_IID(IID_IBlackmagicRawCallback, 0xE9, 0xF9, 0x8F, 0xAC, 0x33, 0xDB, 0x4A, 0x65, 0xBB, 0x94, 0x8A, 0x82, 0xB0, 0x27,
         0xAE, 0xD0)
BRAW_IID(IID_IBlackmagicRawConfiguration, 0x26, 0x7E, 0x98, 0x66, 0xFB, 0x40, 0x4B, 0xFB, 0x8B, 0xF8, 0x96, 0xEA, 0x3F,
         0x7D, 0xA3, 0x6E)
BRAW_IID(IID_IBlackmagicRawConfigurationEx, 0xAC, 0xE9, 0x07, 0x8F, 0xAB, 0xA0, 0x4B, 0x26, 0xA9, 0x54, 0xED, 0xA1,
         0x08, 0xDA, 0xDA, 0x5A)
BRAW_IID(IID_IBlackmagicRawToneCurve, 0x7E, 0x40, 0xC1, 0x3D, 0x35, 0x75, 0x46, 0xB5, 0xB2, 0xB7, 0x85, 0xDA, 0xE1,
         0xEE, 0xFD, 0x77)
BRAW_IID(IID_IBlackmagicRawClipAudio, 0x76, 0xD4, 0xAC, 0xED, 0xE0, 0xD6, 0x45, 0xBB, 0xB5, 0x47, 0x56, 0xB7, 0x43,
         0x5B, 0x2A, 0x1D)
BRAW_IID(IID_IBlackmagicRawClipGyroscopeMotion, 0x00, 0x54, 0x3A, 0x2C, 0xFD, 0xED, 0x4C, 0x79, 0xA6, 0x0C, 0xA4, 0x60,
         0x41, 0x5F, 0x02, 0x96)
BRAW_IID(IID_IBlackmagicRawFactory, 0xB2, 0x37, 0x78, 0x33, 0x37, 0x4D, 0x48, 0x5A, 0xB8, 0x86, 0xF6, 0xED, 0x54, 0x4B,
         0x2C, 0x98)
BRAW_IID(IID_IBlackmagicRaw, 0x4F, 0x27, 0xAA, 0x5F, 0x12, 0x6F, 0x4B, 0x14, 0x97, 0x1B, 0xF4, 0xCF, 0xF4, 0x5B, 0xC7,
         0xD7)
BRAW_IID(IID_IBlackmagicRawPipelineDeviceIterator, 0xBD, 0xB3, 0x27, 0x68, 0x4F, 0x63, 0x4D, 0xFE, 0x8D, 0xE4, 0x52,
         0x01, 0x4E, 0x89, 0xD6, 0x3F)
BRAW_IID(IID_IBlackmagicRawPipelineDevice, 0x5D, 0x68, 0x8F, 0xBA, 0xF8, 0x0E, 0x48, 0xD1, 0xA9, 0x9C, 0xDC, 0x4E, 0x89,
         0x02, 0x1A, 0xEA)
BRAW_IID(IID_IBlackmagicRawResourceManager, 0x81, 0x4B, 0x85, 0x8B, 0x38, 0x8D, 0x4B, 0xA7, 0x9D, 0x13, 0x21, 0x43,
         0x08, 0xD1, 0x4E, 0x0C)
BRAW_IID(IID_IBlackmagicRawClip, 0xD2, 0x5F, 0x0A, 0x92, 0x4F, 0xF6, 0x46, 0x38, 0xAC, 0xCE, 0x3E, 0xA0, 0xA7, 0xB7,
         0x58, 0x27)
BRAW_IID(IID_IBlackmagicRawClipProcessingAttributes, 0x83, 0x5E, 0xE8, 0xDC, 0x34, 0xE9, 0x46, 0x61, 0xBF, 0x96, 0xA5,
         0xEB, 0xDB, 0xF1, 0x4A, 0x1D)
BRAW_IID(IID_IBlackmagicRawFrameProcessingAttributes, 0x7C, 0x8A, 0x7F, 0xC5, 0x06, 0x13, 0x41, 0x3D, 0xA5, 0x12, 0xAB,
         0x27, 0x6A, 0xD9, 0x94, 0x25)
BRAW_IID(IID_IBlackmagicRawJob, 0x85, 0x09, 0xDE, 0x14, 0x3F, 0xDF, 0x40, 0xCE, 0xAF, 0x97, 0x2C, 0x15, 0x5B, 0x7C,
         0xE3, 0x84)
BRAW_IID(IID_IBlackmagicRawFrame, 0x84, 0xA8, 0x6B, 0x74, 0xC9, 0xEB, 0x4B, 0xDC, 0xAD, 0x36, 0xDA, 0xA3, 0xB6, 0x20,
         0xF1, 0x46)
BRAW_IID(IID_IBlackmagicRawProcessedImage, 0xCF, 0xB2, 0xCD, 0xAC, 0xDD, 0xEB, 0x4C, 0x91, 0x97, 0xD9, 0x1F, 0x1D, 0x5C,
         0xF9, 0xFD, 0x16)
BRAW_IID(IID_IBlackmagicRawMetadataIterator, 0x51, 0x3D, 0x93, 0x02, 0x38, 0xF0, 0x47, 0x84, 0x97, 0xBF, 0xEF, 0x0B,
         0x80, 0x0F, 0x0C, 0x13)
BRAW_IID(IID_IBlackmagicRawAudioBuffer, 0x7A, 0x55, 0x27, 0x84, 0x8D, 0xBF, 0x45, 0x82, 0x93, 0xD5, 0xC5, 0x68, 0x33,
         0x16, 0x19, 0x5E)
#undef BRAW_IID

class IBlackmagicRaw;
// The interfaces name each other in their signatures before they are defined, which works because
// only pointers to them are used.
class IBlackmagicRawCallback;
class IBlackmagicRawClip;
class IBlackmagicRawClipProcessingAttributes;
class IBlackmagicRawFrameProcessingAttributes;
class IBlackmagicRawJob;
class IBlackmagicRawFrame;
class IBlackmagicRawProcessedImage;
class IBlackmagicRawMetadataIterator;
class IBlackmagicRawPipelineDevice;
class IBlackmagicRawPipelineDeviceIterator;
class IBlackmagicRawResourceManager;
class IBlackmagicRawAudioBuffer;

// Every out-parameter of an interface pointer or a string hands the caller one reference to release.
class IBlackmagicRawFactory : public IUnknown
{
public:
    // Calls into the SDK go by position in the virtual table, so the order of declarations is part
    // of the binary contract. IUnknown takes slots 0 to 2, which puts this method in slot 3;
    // inserting, removing or reordering a virtual method would make later calls land on the wrong
    // function.
    virtual HRESULT CreateCodec(IBlackmagicRaw** codec) = 0;
    virtual HRESULT CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                                 IBlackmagicRawPipelineDeviceIterator** deviceIterator) = 0;

protected:
    // Protected, so that delete on an interface pointer does not compile and Release stays the way
    // to let go of it. Non-virtual, so that it takes no slot in the table; the other interfaces
    // the SDK implements do the same.
    ~IBlackmagicRawFactory() = default;
};

class IBlackmagicRaw : public IUnknown
{
public:
    virtual HRESULT OpenClip(CFStringRef fileName, IBlackmagicRawClip** clip) = 0;
    // Jobs return their results through this object and not from Submit, so it has to be set
    // before the first job is submitted.
    virtual HRESULT SetCallback(IBlackmagicRawCallback* callback) = 0;
    // Returns once every job submitted before or during the call, and each of its callbacks, has finished.
    virtual HRESULT FlushJobs() = 0;

protected:
    ~IBlackmagicRaw() = default;
};

// No method in this header returns this interface; it is reached through QueryInterface with its
// IID. The same holds for IBlackmagicRawConfigurationEx, IBlackmagicRawToneCurve,
// IBlackmagicRawClipAudio and IBlackmagicRawClipGyroscopeMotion.
class IBlackmagicRawConfiguration : public IUnknown
{
public:
    // Context and queue are untyped because their real types depend on the pipeline, which also
    // keeps the GPU headers out of this one. The caller must pass handles that belong to the
    // pipeline named.
    virtual HRESULT SetPipeline(BlackmagicRawPipeline pipeline, void* pipelineContext, void* pipelineCommandQueue) = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** pipelineContextOut,
                                void** pipelineCommandQueueOut) = 0;
    // Two answers come back: the HRESULT tells whether the question could be answered, the bool
    // what the answer is. Both need checking.
    virtual HRESULT IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupported) = 0;
    virtual HRESULT SetCPUThreads(uint32_t threadCount) = 0;
    virtual HRESULT GetCPUThreads(uint32_t* threadCount) = 0;
    // Takes a device made by IBlackmagicRawPipelineDeviceIterator::CreateDevice, in place of the
    // separate pipeline, context and queue of SetPipeline.
    virtual HRESULT SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice) = 0;

protected:
    ~IBlackmagicRawConfiguration() = default;
};

// Not derived from IBlackmagicRawConfiguration, so a pointer to one can't be cast to the other:
// slot 3 is SetPipeline there and GetResourceManager here.
class IBlackmagicRawConfigurationEx : public IUnknown
{
public:
    virtual HRESULT GetResourceManager(IBlackmagicRawResourceManager** resourceManager) = 0;

protected:
    ~IBlackmagicRawConfigurationEx() = default;
};

class IBlackmagicRawPipelineDeviceIterator : public IUnknown
{
public:
    virtual HRESULT Next() = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) = 0;
    virtual HRESULT CreateDevice(IBlackmagicRawPipelineDevice** pipelineDevice) = 0;

protected:
    ~IBlackmagicRawPipelineDeviceIterator() = default;
};

class IBlackmagicRawPipelineDevice : public IUnknown
{
public:
    virtual HRESULT GetName(CFStringRef* name) = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) = 0;

protected:
    ~IBlackmagicRawPipelineDevice() = default;
};

// The arguments of a copy out of a processed image come from that image: its resource, type, size,
// context and queue. As the image's buffer ends with ProcessComplete, such a copy must be finished
// before the callback returns, which copyAsync false ensures.
class IBlackmagicRawResourceManager : public IUnknown
{
public:
    // Copies sizeBytes from one resource to another; with copyAsync false it returns after the copy.
    virtual HRESULT CopyResource(void* context, void* commandQueue, void* sourceResource,
                                 BlackmagicRawResourceType sourceResourceType, void* destinationResource,
                                 BlackmagicRawResourceType destinationResourceType, uint32_t sizeBytes,
                                 bool copyAsync) = 0;

protected:
    ~IBlackmagicRawResourceManager() = default;
};

class IBlackmagicRawMetadataIterator : public IUnknown
{
public:
    // S_OK while there is a further entry; any other result ends the walk.
    virtual HRESULT Next() = 0;
    // Hands out a new reference for each entry, so the key is released inside the loop and not
    // once after it.
    virtual HRESULT GetKey(CFStringRef* key) = 0;
    // The value's type can change from entry to entry, so vt is checked each time. VariantClear
    // then frees what a string or array entry holds before the Variant is used again.
    virtual HRESULT GetData(Variant* data) = 0;

protected:
    ~IBlackmagicRawMetadataIterator() = default;
};

class IBlackmagicRawClipProcessingAttributes : public IUnknown
{
public:
    virtual HRESULT GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value) = 0;
    // Works on the set it is called on. For a set from CloneClipProcessingAttributes, the change
    // reaches a picture only when that set is passed to CreateJobDecodeAndProcessFrame.
    virtual HRESULT SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value) = 0;
    virtual HRESULT GetClipAttributeRange(BlackmagicRawClipProcessingAttribute attribute, Variant* valueMin,
                                          Variant* valueMax, bool* isReadOnly) = 0;
    // With a null array it only reports the count; otherwise it fills at most *arrayElementCount entries.
    virtual HRESULT GetClipAttributeList(BlackmagicRawClipProcessingAttribute attribute, Variant* array,
                                         uint32_t* arrayElementCount, bool* isReadOnly) = 0;

protected:
    ~IBlackmagicRawClipProcessingAttributes() = default;
};

class IBlackmagicRawFrameProcessingAttributes : public IUnknown
{
public:
    virtual HRESULT GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value) = 0;
    virtual HRESULT SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value) = 0;
    virtual HRESULT GetFrameAttributeRange(BlackmagicRawFrameProcessingAttribute attribute, Variant* valueMin,
                                           Variant* valueMax, bool* isReadOnly) = 0;
    // Has the same parameters as GetClipAttributeList, with arrayElementCount as both input and
    // output.
    virtual HRESULT GetFrameAttributeList(BlackmagicRawFrameProcessingAttribute attribute, Variant* array,
                                          uint32_t* arrayElementCount, bool* isReadOnly) = 0;

protected:
    ~IBlackmagicRawFrameProcessingAttributes() = default;
};

class IBlackmagicRawToneCurve : public IUnknown
{
public:
    // Black level comes before white level here, while the clip attributes list white first. Both
    // are float pointers, so swapping them compiles and silently exchanges the values; only
    // videoBlackLevel has a type of its own.
    virtual HRESULT GetToneCurve(CFStringRef cameraType, CFStringRef gamma, uint16_t gen, float* contrast,
                                 float* saturation, float* midpoint, float* highlights, float* shadows,
                                 float* blackLevel, float* whiteLevel, uint16_t* videoBlackLevel) = 0;

protected:
    ~IBlackmagicRawToneCurve() = default;
};

class IBlackmagicRawJob : public IUnknown
{
public:
    // The outcome arrives later on an SDK worker thread, possibly before this call has returned.
    // Whatever the callback needs, user data included, must be in place beforehand.
    virtual HRESULT Submit() = 0;
    virtual HRESULT Abort() = 0;
    // The pointer is untyped, so the job can't know how to free what it points to. The program
    // keeps ownership and has to keep the object alive until the job's last callback.
    virtual HRESULT SetUserData(void* userData) = 0;
    virtual HRESULT GetUserData(void** userData) = 0;

protected:
    ~IBlackmagicRawJob() = default;
};

class IBlackmagicRawFrame : public IUnknown
{
public:
    virtual HRESULT GetFrameIndex(uint64_t* frameIndex) = 0;
    virtual HRESULT GetTimecode(CFStringRef* timecode) = 0;
    virtual HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
    virtual HRESULT
    CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** frameProcessingAttributes) = 0;
    // Scale and format are set on the frame before its decode job is created. The resulting size
    // is then read from the processed image, since the clip's width and height describe the
    // unscaled picture.
    virtual HRESULT SetResolutionScale(BlackmagicRawResolutionScale resolutionScale) = 0;
    virtual HRESULT GetResolutionScale(BlackmagicRawResolutionScale* resolutionScale) = 0;
    virtual HRESULT SetResourceFormat(BlackmagicRawResourceFormat resourceFormat) = 0;
    virtual HRESULT GetResourceFormat(BlackmagicRawResourceFormat* resourceFormat) = 0;
    // Either attribute set may be null: the clip's or the frame's own values are used then.
    virtual HRESULT CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                                                   IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes,
                                                   IBlackmagicRawJob** job) = 0;

protected:
    ~IBlackmagicRawFrame() = default;
};

class IBlackmagicRawProcessedImage : public IUnknown
{
public:
    virtual HRESULT GetWidth(uint32_t* width) = 0;
    virtual HRESULT GetHeight(uint32_t* height) = 0;
    // The buffer stays valid only while ProcessComplete runs.
    virtual HRESULT GetResource(void** resource) = 0;
    // Tells how to treat the pointer from GetResource: only a CPU buffer can be read directly, a
    // GPU one has to go through CopyResource first.
    virtual HRESULT GetResourceType(BlackmagicRawResourceType* type) = 0;
    virtual HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) = 0;
    // A 32-bit count, as CopyResource takes it. A 7680 x 4320 picture at 8 bytes a pixel is
    // 265,420,800 bytes, well within range.
    virtual HRESULT GetResourceSizeBytes(uint32_t* sizeBytes) = 0;
    virtual HRESULT GetResourceContextAndCommandQueue(void** context, void** commandQueue) = 0;

protected:
    ~IBlackmagicRawProcessedImage() = default;
};

class IBlackmagicRawAudioBuffer : public IUnknown
{
public:
    virtual HRESULT GetSampleCount(uint32_t* sampleCount) = 0;
    // Untyped, because the width of a sample depends on the track's bit depth.
    virtual HRESULT GetSamples(void** samples) = 0;

protected:
    ~IBlackmagicRawAudioBuffer() = default;
};

// The clip's sound track; the program asks only whether the clip has one.
class IBlackmagicRawClipAudio : public IUnknown
{
public:
    virtual HRESULT GetAudioBitDepth(uint32_t* bitDepth) = 0;
    virtual HRESULT GetAudioChannelCount(uint32_t* channelCount) = 0;
    virtual HRESULT GetAudioSampleRate(uint32_t* sampleRate) = 0;
    virtual HRESULT GetAudioSampleCount(uint64_t* sampleCount) = 0;

protected:
    ~IBlackmagicRawClipAudio() = default;
};

// The clip's gyroscope stream: each sample is sampleSize 32-bit floats.
class IBlackmagicRawClipGyroscopeMotion : public IUnknown
{
public:
    virtual HRESULT GetSampleRate(float* sampleRate) = 0;
    virtual HRESULT GetSampleCount(uint32_t* sampleCount) = 0;
    // Counted in floats, not bytes. With a size of 3, reading 100 samples needs room for 300
    // floats, or 1200 bytes, and sample i starts at float 3 * i.
    virtual HRESULT GetSampleSize(uint32_t* sampleSize) = 0;
    // Reads up to sampleCount samples from sampleIndex into buffer (sampleCount x sampleSize floats).
    virtual HRESULT GetSampleRange(uint32_t sampleIndex, uint32_t sampleCount, float* buffer,
                                   uint32_t* samplesRead) = 0;

protected:
    ~IBlackmagicRawClipGyroscopeMotion() = default;
};

class IBlackmagicRawClip : public IUnknown
{
public:
    virtual HRESULT GetWidth(uint32_t* width) = 0;
    virtual HRESULT GetHeight(uint32_t* height) = 0;
    // A float can't hold a rate such as 24000/1001 exactly, so compare it with a tolerance.
    virtual HRESULT GetFrameRate(float* frameRate) = 0;
    virtual HRESULT GetFrameCount(uint64_t* frameCount) = 0;
    virtual HRESULT GetTimecodeForFrame(uint64_t frameIndex, CFStringRef* timecode) = 0;
    virtual HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
    virtual HRESULT GetCameraType(CFStringRef* cameraType) = 0;
    virtual HRESULT
    CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** clipProcessingAttributes) = 0;
    // First of two stages: this job delivers a frame to ReadComplete, and a second job made from
    // that frame delivers the picture to ProcessComplete.
    virtual HRESULT CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job) = 0;
    // Writes frameCount frames from frameIndex on into a new clip at fileName; either attribute set may be null.
    virtual HRESULT CreateJobTrim(CFStringRef fileName, uint64_t frameIndex, uint64_t frameCount,
                                  IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                                  IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes,
                                  IBlackmagicRawJob** job) = 0;

protected:
    ~IBlackmagicRawClip() = default;
};

// Implemented by the program; the SDK calls it on its worker threads, in this slot order.
class IBlackmagicRawCallback : public IUnknown
{
public:
    // The frame is lent for the call, by the usual COM rule for input arguments: code that keeps
    // it longer must AddRef it. The result is checked before the frame is used.
    virtual void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) = 0;
    // No method in this header creates an audio read job, but the slot has to exist so that those
    // after it keep their positions.
    virtual void ReadAudioComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawAudioBuffer* audioBuffer) = 0;
    virtual void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) = 0;
    // Runs on a worker thread, so state shared with the submitting thread needs synchronisation.
    virtual void ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                                 IBlackmagicRawProcessedImage* processedImage) = 0;
    virtual void TrimProgress(IBlackmagicRawJob* job, float progress) = 0;
    virtual void TrimComplete(IBlackmagicRawJob* job, HRESULT result) = 0;
    // Gets the clip and not a job, so no job's user data is available here. The signature equals
    // that of SidecarMetadataParseError, so swapping the two would go unnoticed by the compiler.
    virtual void SidecarMetadataParseWarning(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                             CFStringRef info) = 0;
    virtual void SidecarMetadataParseError(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                           CFStringRef info) = 0;
    // Receives its user data directly, since no job is involved.
    virtual void PreparePipelineComplete(void* userData, HRESULT result) = 0;

protected:
    // Virtual, unlike the other interfaces' destructors, and declared last so that its table
    // entries come after the nine callbacks and shift none of them.
    virtual ~IBlackmagicRawCallback() = default;
};

// The SDK library's own entry points, bound by the run-time loader.
extern "C" {
// Returns the factory itself with no HRESULT, so null is the only sign of failure. The caller owns
// the reference it gets.
typedef IBlackmagicRawFactory* (*CreateBlackmagicRawFactoryInstanceFunc)();
// Puts a Variant into its empty state before first use; VariantClear on an uninitialised one would
// act on a random tag and pointer.
typedef HRESULT (*VariantInitFunc)(Variant* variant);
typedef HRESULT (*VariantClearFunc)(Variant* variant);
}
