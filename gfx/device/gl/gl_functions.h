/*
 * Lists the OpenGL ES calls as X-macros: each row hands a call's result type, name, driver name,
 * parameters and arguments to a macro F that the including file supplies. One list thus yields the
 * members of kwGlDispatch and the entries of the recorder, so a table and its entries cannot drift
 * apart. For the glDepthMask row, KW_GL_DISPATCH_MEMBER gives `void(GL_APIENTRY*
 * glDepthMask)(GLboolean flag) = nullptr;`. Parameters and arguments are parenthesised so that
 * their commas do not split the row, and F pastes them with the parentheses. Each list is one
 * logical line joined by backslashes, so a `//` comment inside would swallow the rows after it.
 */
#pragma once

// The OpenGL ES entry points of the device, one row each:
//   F(result, name, loaded as, (parameters), (arguments))
// `name` is what the device calls; `loaded as` is the entry point the real
// table takes from the driver (the OES framebuffer and blend-equation names
// are core calls of OpenGL ES 2.0, the occlusion queries core calls of 3.0).
// The multisample calls of the APPLE extension are listed apart: the real
// table maps them at run time (gl_dispatch.cpp). The fixed-function calls of
// OpenGL ES 1.1 are stubs in the real table. Later device code adds its
// rows here. The real table routes glCompressedTexImage2D through a shim
// that expands the PVRTC and palette formats the driver may lack
// (gl_texture_expand.h).
#define KW_GL_FUNCTIONS(F)                                                                                            \
  F(void, glEnable, "glEnable", (GLenum cap), (cap))                                                                  \
  F(void, glDisable, "glDisable", (GLenum cap), (cap))                                                                \
  F(void, glBlendFunc, "glBlendFunc", (GLenum s, GLenum d), (s, d))                                                   \
  F(void, glBlendEquationOES, "glBlendEquation", (GLenum mode), (mode))                                               \
  F(void, glDepthFunc, "glDepthFunc", (GLenum func), (func))                                                          \
  F(void, glDepthMask, "glDepthMask", (GLboolean flag), (flag))                                                       \
  F(void, glCullFace, "glCullFace", (GLenum mode), (mode))                                                            \
  F(void, glStencilFunc, "glStencilFunc", (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                   \
  F(void, glStencilOp, "glStencilOp", (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                \
  F(void, glStencilMask, "glStencilMask", (GLuint mask), (mask))                                                      \
  F(void, glClearColor, "glClearColor", (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                   \
  F(void, glClearDepthf, "glClearDepthf", (GLfloat d), (d))                                                           \
  F(void, glClearStencil, "glClearStencil", (GLint s), (s))                                                           \
  F(void, glColorMask, "glColorMask", (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))             \
  F(void, glPolygonOffset, "glPolygonOffset", (GLfloat factor, GLfloat units), (factor, units))                       \
  F(void, glPixelStorei, "glPixelStorei", (GLenum pname, GLint param), (pname, param))                                \
  F(void, glViewport, "glViewport", (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                           \
  F(void, glDepthRangef, "glDepthRangef", (GLfloat n, GLfloat f), (n, f))                                             \
  F(void, glScissor, "glScissor", (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                             \
  F(void, glClear, "glClear", (GLbitfield mask), (mask))                                                              \
  F(void, glFinish, "glFinish", (), ())                                                                               \
  F(GLenum, glGetError, "glGetError", (), ())                                                                         \
  F(const GLubyte*, glGetString, "glGetString", (GLenum name), (name))                                                \
  F(void, glGetIntegerv, "glGetIntegerv", (GLenum pname, GLint* data), (pname, data))                                 \
  F(void, glActiveTexture, "glActiveTexture", (GLenum texture), (texture))                                            \
  F(void, glGenTextures, "glGenTextures", (GLsizei n, GLuint* names), (n, names))                                     \
  F(void, glDeleteTextures, "glDeleteTextures", (GLsizei n, const GLuint* names), (n, names))                         \
  F(void, glBindTexture, "glBindTexture", (GLenum target, GLuint texture), (target, texture))                         \
  F(void, glTexParameteri, "glTexParameteri", (GLenum target, GLenum pname, GLint param), (target, pname, param))     \
  F(void, glTexImage2D, "glTexImage2D",                                                                               \
    (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,  \
     const void* pixels),                                                                                             \
    (target, level, internalformat, w, h, border, format, type, pixels))                                              \
  F(void, glTexSubImage2D, "glTexSubImage2D",                                                                         \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei w, GLsizei h, GLenum format, GLenum type,      \
     const void* pixels),                                                                                             \
    (target, level, xoffset, yoffset, w, h, format, type, pixels))                                                    \
  F(void, glCopyTexSubImage2D, "glCopyTexSubImage2D",                                                                 \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w, GLsizei h),               \
    (target, level, xoffset, yoffset, x, y, w, h))                                                                    \
  F(void, glReadPixels, "glReadPixels",                                                                               \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),                               \
    (x, y, w, h, format, type, pixels))                                                                               \
  F(void, glGenFramebuffersOES, "glGenFramebuffers", (GLsizei n, GLuint* names), (n, names))                          \
  F(void, glDeleteFramebuffersOES, "glDeleteFramebuffers", (GLsizei n, const GLuint* names), (n, names))              \
  F(void, glBindFramebufferOES, "glBindFramebuffer", (GLenum target, GLuint framebuffer), (target, framebuffer))      \
  F(void, glFramebufferRenderbufferOES, "glFramebufferRenderbuffer",                                                  \
    (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                                         \
    (target, attachment, rbtarget, renderbuffer))                                                                     \
  F(void, glFramebufferTexture2DOES, "glFramebufferTexture2D",                                                        \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                                \
    (target, attachment, textarget, texture, level))                                                                  \
  F(GLenum, glCheckFramebufferStatusOES, "glCheckFramebufferStatus", (GLenum target), (target))                       \
  F(void, glGenRenderbuffersOES, "glGenRenderbuffers", (GLsizei n, GLuint* names), (n, names))                        \
  F(void, glDeleteRenderbuffersOES, "glDeleteRenderbuffers", (GLsizei n, const GLuint* names), (n, names))            \
  F(void, glBindRenderbufferOES, "glBindRenderbuffer", (GLenum target, GLuint renderbuffer), (target, renderbuffer))  \
  F(void, glRenderbufferStorageOES, "glRenderbufferStorage",                                                          \
    (GLenum target, GLenum internalformat, GLsizei w, GLsizei h), (target, internalformat, w, h))                     \
  F(void, glGetRenderbufferParameterivOES, "glGetRenderbufferParameteriv",                                            \
    (GLenum target, GLenum pname, GLint* params), (target, pname, params))                                            \
  F(void, glDiscardFramebufferEXT, "glDiscardFramebufferEXT",                                                         \
    (GLenum target, GLsizei count, const GLenum* attachments), (target, count, attachments))                          \
  F(void, glUniform1iv, "glUniform1iv", (GLint location, GLsizei count, const GLint* v), (location, count, v))        \
  F(void, glUniform2iv, "glUniform2iv", (GLint location, GLsizei count, const GLint* v), (location, count, v))        \
  F(void, glUniform3iv, "glUniform3iv", (GLint location, GLsizei count, const GLint* v), (location, count, v))        \
  F(void, glUniform4iv, "glUniform4iv", (GLint location, GLsizei count, const GLint* v), (location, count, v))        \
  F(void, glUniform1fv, "glUniform1fv", (GLint location, GLsizei count, const GLfloat* v), (location, count, v))      \
  F(void, glUniform2fv, "glUniform2fv", (GLint location, GLsizei count, const GLfloat* v), (location, count, v))      \
  F(void, glUniform3fv, "glUniform3fv", (GLint location, GLsizei count, const GLfloat* v), (location, count, v))      \
  F(void, glUniform4fv, "glUniform4fv", (GLint location, GLsizei count, const GLfloat* v), (location, count, v))      \
  F(void, glUniformMatrix2fv, "glUniformMatrix2fv",                                                                   \
    (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v), (location, count, transpose, v))          \
  F(void, glUniformMatrix3fv, "glUniformMatrix3fv",                                                                   \
    (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v), (location, count, transpose, v))          \
  F(void, glUniformMatrix4fv, "glUniformMatrix4fv",                                                                   \
    (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v), (location, count, transpose, v))          \
  F(void, glGenQueriesEXT, "glGenQueries", (GLsizei n, GLuint* ids), (n, ids))                                        \
  F(void, glDeleteQueriesEXT, "glDeleteQueries", (GLsizei n, const GLuint* ids), (n, ids))                            \
  F(void, glBeginQueryEXT, "glBeginQuery", (GLenum target, GLuint id), (target, id))                                  \
  F(void, glEndQueryEXT, "glEndQuery", (GLenum target), (target))                                                     \
  F(void, glGetQueryObjectuivEXT, "glGetQueryObjectuiv", (GLuint id, GLenum pname, GLuint* params), (id, pname, params)) \
  KW_GL_BUFFER_FUNCTIONS(F)                                                                                           \
  KW_GL_PROGRAM_FUNCTIONS(F)

// Shaders, programs, compressed uploads and draw calls.
#define KW_GL_PROGRAM_FUNCTIONS(F)                                                                                    \
  F(GLuint, glCreateShader, "glCreateShader", (GLenum type), (type))                                                  \
  F(void, glDeleteShader, "glDeleteShader", (GLuint shader), (shader))                                                \
  F(void, glShaderSource, "glShaderSource",                                                                           \
    (GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length), (shader, count, text, length))     \
  F(void, glCompileShader, "glCompileShader", (GLuint shader), (shader))                                              \
  F(void, glGetShaderiv, "glGetShaderiv", (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))      \
  F(void, glGetShaderInfoLog, "glGetShaderInfoLog", (GLuint shader, GLsizei size, GLsizei* length, GLchar* log),     \
    (shader, size, length, log))                                                                                      \
  F(GLuint, glCreateProgram, "glCreateProgram", (), ())                                                               \
  F(void, glDeleteProgram, "glDeleteProgram", (GLuint program), (program))                                            \
  F(void, glAttachShader, "glAttachShader", (GLuint program, GLuint shader), (program, shader))                       \
  F(void, glBindAttribLocation, "glBindAttribLocation", (GLuint program, GLuint index, const GLchar* name),          \
    (program, index, name))                                                                                           \
  F(void, glLinkProgram, "glLinkProgram", (GLuint program), (program))                                                \
  F(void, glGetProgramiv, "glGetProgramiv", (GLuint program, GLenum pname, GLint* params), (program, pname, params))  \
  F(void, glGetProgramInfoLog, "glGetProgramInfoLog", (GLuint program, GLsizei size, GLsizei* length, GLchar* log),  \
    (program, size, length, log))                                                                                     \
  F(void, glGetActiveAttrib, "glGetActiveAttrib",                                                                     \
    (GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name),          \
    (program, index, size, length, count, type, name))                                                                \
  F(GLint, glGetAttribLocation, "glGetAttribLocation", (GLuint program, const GLchar* name), (program, name))         \
  F(void, glGetActiveUniform, "glGetActiveUniform",                                                                   \
    (GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name),          \
    (program, index, size, length, count, type, name))                                                                \
  F(GLint, glGetUniformLocation, "glGetUniformLocation", (GLuint program, const GLchar* name), (program, name))       \
  F(void, glUseProgram, "glUseProgram", (GLuint program), (program))                                                  \
  F(void, glCompressedTexImage2D, "glCompressedTexImage2D",                                                           \
    (GLenum target, GLint level, GLenum internalformat, GLsizei w, GLsizei h, GLint border, GLsizei size,            \
     const void* data),                                                                                               \
    (target, level, internalformat, w, h, border, size, data))                                                        \
  F(void, glDrawArrays, "glDrawArrays", (GLenum mode, GLint first, GLsizei count), (mode, first, count))              \
  F(void, glDrawElements, "glDrawElements", (GLenum mode, GLsizei count, GLenum type, const void* offset),           \
    (mode, count, type, offset))

// Buffer objects, their mapping (OES_mapbuffer: write only) and vertex
// array objects (OES_vertex_array_object, core calls of OpenGL ES 3.0).
// glMapBufferRange of OpenGL ES 3.0 reads buffer contents back for tests.
#define KW_GL_BUFFER_FUNCTIONS(F)                                                                                     \
  F(void, glGenBuffers, "glGenBuffers", (GLsizei n, GLuint* names), (n, names))                                       \
  F(void, glDeleteBuffers, "glDeleteBuffers", (GLsizei n, const GLuint* names), (n, names))                           \
  F(void, glBindBuffer, "glBindBuffer", (GLenum target, GLuint buffer), (target, buffer))                             \
  F(void, glBufferData, "glBufferData", (GLenum target, GLsizeiptr size, const void* data, GLenum usage),             \
    (target, size, data, usage))                                                                                      \
  F(void, glBufferSubData, "glBufferSubData", (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),    \
    (target, offset, size, data))                                                                                     \
  F(void*, glMapBufferOES, "glMapBufferOES", (GLenum target, GLenum access), (target, access))                        \
  F(GLboolean, glUnmapBufferOES, "glUnmapBuffer", (GLenum target), (target))                                          \
  F(void*, glMapBufferRange, "glMapBufferRange", (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access), \
    (target, offset, length, access))                                                                                 \
  F(void, glGenVertexArraysOES, "glGenVertexArrays", (GLsizei n, GLuint* names), (n, names))                          \
  F(void, glBindVertexArrayOES, "glBindVertexArray", (GLuint array), (array))                                         \
  F(void, glDeleteVertexArraysOES, "glDeleteVertexArrays", (GLsizei n, const GLuint* names), (n, names))              \
  F(void, glVertexAttribPointer, "glVertexAttribPointer",                                                             \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),               \
    (index, size, type, normalized, stride, pointer))                                                                 \
  F(void, glEnableVertexAttribArray, "glEnableVertexAttribArray", (GLuint index), (index))                            \
  F(void, glDisableVertexAttribArray, "glDisableVertexAttribArray", (GLuint index), (index))

// Multisample storage and resolve (mapped at run time, see above).
#define KW_GL_MULTISAMPLE_FUNCTIONS(F)                                                                  \
  F(void, glRenderbufferStorageMultisampleAPPLE, "glRenderbufferStorageMultisampleAPPLE",               \
    (GLenum target, GLsizei samples, GLenum internalformat, GLsizei w, GLsizei h),                      \
    (target, samples, internalformat, w, h))                                                            \
  F(void, glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", (), ())

// The OpenGL ES 1.1 calls (stubs in the real table).
#define KW_GL_ES1_FUNCTIONS(F)                                                                              \
  F(void, glAlphaFunc, "glAlphaFunc", (GLenum func, GLfloat ref), (func, ref))                              \
  F(void, glLightf, "glLightf", (GLenum light, GLenum pname, GLfloat param), (light, pname, param))         \
  F(void, glLightfv, "glLightfv", (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params)) \
  F(void, glLightModelfv, "glLightModelfv", (GLenum pname, const GLfloat* params), (pname, params))         \
  F(void, glMaterialf, "glMaterialf", (GLenum face, GLenum pname, GLfloat param), (face, pname, param))     \
  F(void, glMaterialfv, "glMaterialfv", (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params)) \
  F(void, glColor4f, "glColor4f", (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))               \
  F(void, glFogf, "glFogf", (GLenum pname, GLfloat param), (pname, param))                                  \
  F(void, glFogfv, "glFogfv", (GLenum pname, const GLfloat* params), (pname, params))                       \
  F(void, glShadeModel, "glShadeModel", (GLenum mode), (mode))                                              \
  F(void, glTexEnvi, "glTexEnvi", (GLenum target, GLenum pname, GLint param), (target, pname, param))       \
  F(void, glTexEnvf, "glTexEnvf", (GLenum target, GLenum pname, GLfloat param), (target, pname, param))     \
  F(void, glTexEnvfv, "glTexEnvfv", (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params)) \
  F(void, glClientActiveTexture, "glClientActiveTexture", (GLenum texture), (texture))                      \
  F(void, glMatrixMode, "glMatrixMode", (GLenum mode), (mode))                                              \
  F(void, glPushMatrix, "glPushMatrix", (), ())                                                             \
  F(void, glPopMatrix, "glPopMatrix", (), ())                                                               \
  F(void, glLoadIdentity, "glLoadIdentity", (), ())

// Every row once, the form to use where a complete table is declared or filled. The buffer and
// program lists are not named here because KW_GL_FUNCTIONS already ends with them; naming them
// again would declare members such as glGenBuffers twice and fail to compile. A row added to one
// of the lists therefore reaches each user of this macro without a change here: kwGlDispatch gains
// the member, and the recorder gains an entry that logs the call and answers zero. Nothing stands
// between the rows, so F has to bring its own semicolon or comma.
#define KW_GL_ALL_FUNCTIONS(F) KW_GL_FUNCTIONS(F) KW_GL_MULTISAMPLE_FUNCTIONS(F) KW_GL_ES1_FUNCTIONS(F)
