/*
 * Turns a 3-D device's states and draw calls into fixed-function GL and gives the picture back as
 * 5-6-5 pixels. The setters only record; Draw translates the recorded states afresh each time,
 * then draws from the caller's vertex memory. Textures are uploaded when a draw first reads them
 * and found by pointer afterwards. The constructor makes its context current, and the other
 * methods rely on it still being so. If no context could be made, drawing does nothing and Pixels
 * answers zeros.
 */
#include "tests/support/GLReplay.h"

// Must come before the GL headers, which declare later entry points such as glWindowPos2i only
// when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace voxtest {

using namespace plat;

namespace {

// Mesa keeps allocations of its own past its contexts: the leak check looks away while
// contexts are made and destroyed.
struct sLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    sLeaksIgnored() {
        __lsan_disable();
    }
    ~sLeaksIgnored() {
        __lsan_enable();
    }
#endif
};

GLenum BlendFactor(u32 value) {
    switch (value) {
    case kBlendZero:
        return GL_ZERO;
    case kBlendSourceAlpha:
        return GL_SRC_ALPHA;
    case kBlendInverseSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    default:
        return GL_ONE;
    }
}

GLenum Source(u32 arg) {
    switch (arg) {
    case kArgDiffuse:
        return GL_PRIMARY_COLOR;
    case kArgTexture:
        return GL_TEXTURE;
    // On unit 0 GL_PREVIOUS is the primary colour, so the current argument of the first stage
    // means diffuse.
    default:
        return GL_PREVIOUS;
    }
}

bool ReadsTexture(u32 op, u32 a1, u32 a2) {
    return op != kOpDisable && (a1 == kArgTexture || a2 == kArgTexture);
}

} // namespace

cGLReplay::cGLReplay(u32 width, u32 height) : m_width(width), m_height(height) {
    [[maybe_unused]] const sLeaksIgnored ignored;
    // Set before a context is made, so that llvmpipe finds it when it starts; the last 0 leaves a
    // value already in the environment alone.
    setenv("LP_NUM_THREADS", "0", 0);
    m_render[kStateSourceBlend] = kBlendOne;
    m_render[kStateDestBlend] = kBlendZero;
    for (u32 s = 0; s < 2; ++s) {
        u32* stage = m_stages[s];
        stage[kStageColorOp] = stage[kStageAlphaOp] = kOpDisable;
        stage[kStageColorArg1] = stage[kStageAlphaArg1] = kArgTexture;
        stage[kStageColorArg2] = stage[kStageAlphaArg2] = kArgCurrent;
        stage[kStageTexCoordIndex] = s;
        stage[kStageMagFilter] = stage[kStageMinFilter] = kFilterPoint;
        stage[kStageMipFilter] = kFilterNone;
    }
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, 0, 0, 0, nullptr);
    if (context) {
        // OSMesa keeps this pointer, so the buffer must not be resized while the context draws
        // into it.
        m_buffer.assign(static_cast<size_t>(width) * height * 2, 0);
        if (OSMesaMakeCurrent(context, m_buffer.data(), GL_UNSIGNED_SHORT_5_6_5,
                              static_cast<GLsizei>(width), static_cast<GLsizei>(height))) {
            m_is565 = true;
        } else {
            OSMesaDestroyContext(context);
            context = nullptr;
        }
    }
    // Second try, at four bytes a pixel. m_context is set only once one of the two has succeeded.
    if (!context) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
        if (!context) {
            return;
        }
        m_buffer.assign(static_cast<size_t>(width) * height * 4, 0);
        if (!OSMesaMakeCurrent(context, m_buffer.data(), GL_UNSIGNED_BYTE,
                               static_cast<GLsizei>(width), static_cast<GLsizei>(height))) {
            OSMesaDestroyContext(context);
            return;
        }
    }
    m_context = context;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is height and top is 0, so y grows downwards as in the device's coordinates.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Our pixel centres lie on whole coordinates, GL's half a pixel further.
    glTranslatef(0.5f, 0.5f, 0);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW); // as on our screen: GL's y runs up, the picture is the same
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // One white texel stands in where a stage has no texture or does not read it.
    const u32 white = 0xFFFFFFFF;
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

cGLReplay::~cGLReplay() {
    [[maybe_unused]] const sLeaksIgnored ignored;
    if (m_context) {
        OSMesaDestroyContext(static_cast<OSMesaContext>(m_context));
    }
}

void cGLReplay::SetRenderState(u32 state, u32 value) {
    if (state < kRenderStates) {
        m_render[state] = value;
    }
}

void cGLReplay::SetStageState(u32 stage, u32 state, u32 value) {
    if (stage < 2 && state < kStageStates) {
        m_stages[stage][state] = value;
    }
}

void cGLReplay::SetTexture(u32 stage, Texture* texture) {
    if (stage < 2) {
        m_textures[stage] = texture;
    }
}

// Maps each device stage to one GL texture unit with a GL_COMBINE environment. An active unit gets
// its whole environment again on each draw, so a combiner from an earlier draw does not linger.
void cGLReplay::ApplyStages(u32 coordSets, const unsigned char* base, u32 stride) {
    bool active = true;
    for (u32 unit = 0; unit < 2; ++unit) {
        const u32* s = m_stages[unit];
        // The first disabled stage ends the chain: with stage 0 off, stage 1 is off too, whatever
        // its op says.
        active = active && s[kStageColorOp] != kOpDisable;
        glActiveTexture(GL_TEXTURE0 + unit);
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (!active) {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            continue;
        }
        // The unit must be enabled even if the stage reads no texture, because GL skips the
        // combiner of a unit without one.
        glEnable(GL_TEXTURE_2D);
        // Blending by texture alpha reads the texture even when neither argument names it, so it
        // is tested apart.
        const bool reads = ReadsTexture(s[kStageColorOp], s[kStageColorArg1], s[kStageColorArg2]) ||
                           s[kStageColorOp] == kOpBlendTextureAlpha ||
                           ReadsTexture(s[kStageAlphaOp], s[kStageAlphaArg1], s[kStageAlphaArg2]);
        const unsigned name = reads && m_textures[unit] ? TextureName(m_textures[unit]) : m_white;
        glBindTexture(GL_TEXTURE_2D, name);
        const GLint mag = s[kStageMagFilter] == kFilterLinear ? GL_LINEAR : GL_NEAREST;
        GLint min =
            mag == GL_LINEAR && s[kStageMinFilter] == kFilterLinear ? GL_LINEAR : GL_NEAREST;
        const bool linear = s[kStageMinFilter] == kFilterLinear;
        // The mip filter chooses how levels are mixed and the min filter how texels are: linear
        // min with point mip gives GL_LINEAR_MIPMAP_NEAREST.
        if (s[kStageMipFilter] == kFilterPoint) {
            min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else if (s[kStageMipFilter] == kFilterLinear) {
            min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        } else {
            min = linear ? GL_LINEAR : GL_NEAREST;
        }
        // In GL these filters belong to the bound texture object, not to the unit, so they are set
        // again after each bind.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, Source(s[kStageColorArg1]));
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, Source(s[kStageColorArg2]));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        switch (s[kStageColorOp]) {
        case kOpAddSigned:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD_SIGNED);
            break;
        case kOpBlendDiffuseAlpha:
            // Weighs argument 1 by the alpha and argument 2 by the rest: alpha 0.25 gives a
            // quarter of the first and three quarters of the second.
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
            break;
        case kOpBlendTextureAlpha:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
            break;
        default:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
            break;
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
        switch (s[kStageAlphaOp]) {
        case kOpSelectArg1:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, Source(s[kStageAlphaArg1]));
            break;
        case kOpBlendDiffuseAlpha:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, Source(s[kStageAlphaArg1]));
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, Source(s[kStageAlphaArg2]));
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GL_PRIMARY_COLOR);
            break;
        default:
            // Any other op, disable among them, keeps the alpha of the stage before.
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
            break;
        }
        const u32 set = s[kStageTexCoordIndex];
        if (set < coordSets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // Coordinate sets start after the first 20 bytes of a vertex and take 8 bytes each, so
            // set 1 is at byte 28.
            glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(stride), base + 20 + set * 8);
        } else {
            // The vertices lack this set, so the whole primitive samples at (0, 0).
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMultiTexCoord2f(GL_TEXTURE0 + unit, 0, 0);
        }
    }
}

void cGLReplay::Draw(u32 type, u32 vertexFormat, const void* vertices, u32 count) {
    if (!m_context || !vertices || count == 0) {
        return;
    }
    u32 coordSets = 0;
    if (vertexFormat & kVertexOneTexture) {
        coordSets = 1;
    } else if (vertexFormat & kVertexTwoTextures) {
        coordSets = 2;
    }
    // A vertex is three floats of position, four bytes not read here, the colour at byte 16, then
    // the coordinate sets, which makes strides of 20, 28 or 36.
    const u32 stride = 20 + 8 * coordSets;
    const unsigned char* base = static_cast<const unsigned char*>(vertices);
    if (m_render[kStateAlphaBlendEnable]) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(m_render[kStateSourceBlend]),
                    BlendFactor(m_render[kStateDestBlend]));
    } else {
        glDisable(GL_BLEND);
    }
    ApplyStages(coordSets, base, stride);
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + 16);
    GLenum mode = GL_TRIANGLES;
    if (type == kPrimitiveLineList) {
        mode = GL_LINES;
    } else if (type == kPrimitiveTriangleFan) {
        mode = GL_TRIANGLE_FAN;
    }
    // GL reads the client arrays during this call, so the caller may reuse the vertices
    // afterwards.
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

void cGLReplay::Finish() {
    if (m_context) {
        glFinish();
    }
}

// OSMesa renders into a buffer of its own and copies it out at a flush, so the picture
// goes in through the pipeline, rows bottom up, with every fragment operation off.
void cGLReplay::SetPixels(const std::vector<u16>& pixels) {
    if (!m_context) {
        return;
    }
    // pixels must hold width * height values. glDrawPixels takes the bottom row first, so with a
    // height of 4 row 0 comes from row 3.
    std::vector<u16> rows(pixels.size());
    for (u32 y = 0; y < m_height; ++y) {
        std::memcpy(&rows[static_cast<size_t>(y) * m_width],
                    &pixels[static_cast<size_t>(m_height - 1 - y) * m_width], m_width * 2);
    }
    // Not restored afterwards, since Draw sets blending and both units again.
    glDisable(GL_BLEND);
    for (u32 unit = 0; unit < 2; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    // Sets the raster position in window coordinates, past the matrices and their half-pixel
    // shift.
    glWindowPos2i(0, 0);
    glDrawPixels(static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), GL_RGB,
                 GL_UNSIGNED_SHORT_5_6_5, rows.data());
}

std::vector<u16> cGLReplay::Pixels() {
    std::vector<u16> out(static_cast<size_t>(m_width) * m_height);
    if (!m_context) {
        return out;
    }
    Finish();
    if (m_is565) {
        std::memcpy(out.data(), m_buffer.data(), m_buffer.size());
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char* p = &m_buffer[i * 4];
        // Drops the low bits of each channel: (255, 128, 0) becomes 31, 32 and 0, that is 0xFC00.
        out[i] = static_cast<u16>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
    return out;
}

// The pointer is the key, so a texture's levels are read once; pixels changed after that are not
// seen here.
unsigned cGLReplay::TextureName(Texture* texture) {
    auto found = m_names.find(texture);
    if (found != m_names.end()) {
        return found->second;
    }
    const u32 levels = texture->GetLevelCount();
    if (levels == 0) {
        // Not remembered, so a texture that gains levels later is uploaded then.
        return m_white;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    for (u32 j = 0; j < levels; ++j) {
        TextureLevel level;
        if (!texture->GetLevelPixels(j, &level)) {
            break;
        }
        // GL counts the row length in pixels, so a pitch of 256 bytes gives 64.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, level.pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(j), GL_RGBA8,
                     static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, level.bits);
    }
    // Back to 0, or SetPixels would unpack its rows with this texture's length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this cap a chain that stops short of 1 x 1 would be incomplete and could not be
    // sampled under a mip filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    m_names[texture] = name;
    return name;
}

} // namespace voxtest
