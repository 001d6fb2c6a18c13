#pragma once

// Field change handlers: a function attached to one reflected field of a
// class, run whenever that field is set through reflection (the setters
// below) and for every object of the class (or a derived one) that an
// object-file reader completes (kwObject::finishLoad), so that what an
// object derives from the field follows it.
//
// Handlers are attached while classes register; the registry is safe to
// read from loader threads meanwhile.

namespace Core {

class kwDirectory;
class kwMetaField;
class kwMetaObject;
class kwObject;

using kwFieldChangeHandler = void (*)(kwObject* object, kwMetaField* field);

// Attaches the handler to the field of that name of the class (a null
// handler removes it). 1 when the class has no such field.
int kwSetFieldChangeHandler(kwMetaObject* owner, const char* fieldName, kwFieldChangeHandler handler);
// The handler of the field, or null.
kwFieldChangeHandler kwGetFieldChangeHandler(const kwMetaField* field);

// The reflected setters: the field takes the value (or reads the text),
// then its handler runs. kwSetFieldFromText returns what the field's own
// reading returns (the characters it read).
void kwSetFieldValue(kwObject* object, kwMetaField* field, const void* value);
int kwSetFieldFromText(kwObject* object, kwMetaField* field, const char* text, kwDirectory* context);

// Runs the handler of every field of the object's class and its parents
// that has one (loads call it once per completed object).
void kwRunFieldChangeHandlers(kwObject* object);

}  // namespace Core
