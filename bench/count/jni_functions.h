// The functions of the JNI function table (JNINativeInterface_), in table order, as of
// JNI 9 (GetModule last): X(name) for a fixed parameter list, XV(name) for a variadic
// one, whose va_list form is the next entry of the table.
#ifndef DIVIZIRA_JNI_FUNCTIONS_H
#define DIVIZIRA_JNI_FUNCTIONS_H

// Expands to one X(name) or XV(name) per function with nothing between, so the macros passed in
// supply any separator. jni_counter.cpp expands it twice, giving the same macro for both
// parameters: once to build the table of slots and names, once to put a shim on each entry. Both
// take the slot from offsetof on the name, so a name absent from the included jni.h stops the
// compilation. A function left out here keeps its real entry, goes uncounted and receives the
// counter's env. Each continued line must end in its backslash; the last entry has none.
#define DIVIZIRA_JNI_FUNCTIONS(X, XV) \
    X(GetVersion) X(DefineClass) X(FindClass) X(FromReflectedMethod) X(FromReflectedField) \
    X(ToReflectedMethod) X(GetSuperclass) X(IsAssignableFrom) X(ToReflectedField) X(Throw) X(ThrowNew) \
    X(ExceptionOccurred) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) X(PushLocalFrame) \
    X(PopLocalFrame) X(NewGlobalRef) X(DeleteGlobalRef) X(DeleteLocalRef) X(IsSameObject) X(NewLocalRef) \
    X(EnsureLocalCapacity) X(AllocObject) XV(NewObject) X(NewObjectV) X(NewObjectA) X(GetObjectClass) \
    X(IsInstanceOf) X(GetMethodID) XV(CallObjectMethod) X(CallObjectMethodV) X(CallObjectMethodA) \
    XV(CallBooleanMethod) X(CallBooleanMethodV) X(CallBooleanMethodA) XV(CallByteMethod) \
    X(CallByteMethodV) X(CallByteMethodA) XV(CallCharMethod) X(CallCharMethodV) X(CallCharMethodA) \
    XV(CallShortMethod) X(CallShortMethodV) X(CallShortMethodA) XV(CallIntMethod) X(CallIntMethodV) \
    X(CallIntMethodA) XV(CallLongMethod) X(CallLongMethodV) X(CallLongMethodA) XV(CallFloatMethod) \
    X(CallFloatMethodV) X(CallFloatMethodA) XV(CallDoubleMethod) X(CallDoubleMethodV) \
    X(CallDoubleMethodA) XV(CallVoidMethod) X(CallVoidMethodV) X(CallVoidMethodA) \
    XV(CallNonvirtualObjectMethod) X(CallNonvirtualObjectMethodV) X(CallNonvirtualObjectMethodA) \
    XV(CallNonvirtualBooleanMethod) X(CallNonvirtualBooleanMethodV) X(CallNonvirtualBooleanMethodA) \
    XV(CallNonvirtualByteMethod) X(CallNonvirtualByteMethodV) X(CallNonvirtualByteMethodA) \
    XV(CallNonvirtualCharMethod) X(CallNonvirtualCharMethodV) X(CallNonvirtualCharMethodA) \
    XV(CallNonvirtualShortMethod) X(CallNonvirtualShortMethodV) X(CallNonvirtualShortMethodA) \
    XV(CallNonvirtualIntMethod) X(CallNonvirtualIntMethodV) X(CallNonvirtualIntMethodA) \
    XV(CallNonvirtualLongMethod) X(CallNonvirtualLongMethodV) X(CallNonvirtualLongMethodA) \
    XV(CallNonvirtualFloatMethod) X(CallNonvirtualFloatMethodV) X(CallNonvirtualFloatMethodA) \
    XV(CallNonvirtualDoubleMethod) X(CallNonvirtualDoubleMethodV) X(CallNonvirtualDoubleMethodA) \
    XV(CallNonvirtualVoidMethod) X(CallNonvirtualVoidMethodV) X(CallNonvirtualVoidMethodA) X(GetFieldID) \
    X(GetObjectField) X(GetBooleanField) X(GetByteField) X(GetCharField) X(GetShortField) X(GetIntField) \
    X(GetLongField) X(GetFloatField) X(GetDoubleField) X(SetObjectField) X(SetBooleanField) \
    X(SetByteField) X(SetCharField) X(SetShortField) X(SetIntField) X(SetLongField) X(SetFloatField) \
    X(SetDoubleField) X(GetStaticMethodID) XV(CallStaticObjectMethod) X(CallStaticObjectMethodV) \
    X(CallStaticObjectMethodA) XV(CallStaticBooleanMethod) X(CallStaticBooleanMethodV) \
    X(CallStaticBooleanMethodA) XV(CallStaticByteMethod) X(CallStaticByteMethodV) \
    X(CallStaticByteMethodA) XV(CallStaticCharMethod) X(CallStaticCharMethodV) X(CallStaticCharMethodA) \
    XV(CallStaticShortMethod) X(CallStaticShortMethodV) X(CallStaticShortMethodA) \
    XV(CallStaticIntMethod) X(CallStaticIntMethodV) X(CallStaticIntMethodA) XV(CallStaticLongMethod) \
    X(CallStaticLongMethodV) X(CallStaticLongMethodA) XV(CallStaticFloatMethod) \
    X(CallStaticFloatMethodV) X(CallStaticFloatMethodA) XV(CallStaticDoubleMethod) \
    X(CallStaticDoubleMethodV) X(CallStaticDoubleMethodA) XV(CallStaticVoidMethod) \
    X(CallStaticVoidMethodV) X(CallStaticVoidMethodA) X(GetStaticFieldID) X(GetStaticObjectField) \
    X(GetStaticBooleanField) X(GetStaticByteField) X(GetStaticCharField) X(GetStaticShortField) \
    X(GetStaticIntField) X(GetStaticLongField) X(GetStaticFloatField) X(GetStaticDoubleField) \
    X(SetStaticObjectField) X(SetStaticBooleanField) X(SetStaticByteField) X(SetStaticCharField) \
    X(SetStaticShortField) X(SetStaticIntField) X(SetStaticLongField) X(SetStaticFloatField) \
    X(SetStaticDoubleField) X(NewString) X(GetStringLength) X(GetStringChars) X(ReleaseStringChars) \
    X(NewStringUTF) X(GetStringUTFLength) X(GetStringUTFChars) X(ReleaseStringUTFChars) \
    X(GetArrayLength) X(NewObjectArray) X(GetObjectArrayElement) X(SetObjectArrayElement) \
    X(NewBooleanArray) X(NewByteArray) X(NewCharArray) X(NewShortArray) X(NewIntArray) X(NewLongArray) \
    X(NewFloatArray) X(NewDoubleArray) X(GetBooleanArrayElements) X(GetByteArrayElements) \
    X(GetCharArrayElements) X(GetShortArrayElements) X(GetIntArrayElements) X(GetLongArrayElements) \
    X(GetFloatArrayElements) X(GetDoubleArrayElements) X(ReleaseBooleanArrayElements) \
    X(ReleaseByteArrayElements) X(ReleaseCharArrayElements) X(ReleaseShortArrayElements) \
    X(ReleaseIntArrayElements) X(ReleaseLongArrayElements) X(ReleaseFloatArrayElements) \
    X(ReleaseDoubleArrayElements) X(GetBooleanArrayRegion) X(GetByteArrayRegion) X(GetCharArrayRegion) \
    X(GetShortArrayRegion) X(GetIntArrayRegion) X(GetLongArrayRegion) X(GetFloatArrayRegion) \
    X(GetDoubleArrayRegion) X(SetBooleanArrayRegion) X(SetByteArrayRegion) X(SetCharArrayRegion) \
    X(SetShortArrayRegion) X(SetIntArrayRegion) X(SetLongArrayRegion) X(SetFloatArrayRegion) \
    X(SetDoubleArrayRegion) X(RegisterNatives) X(UnregisterNatives) X(MonitorEnter) X(MonitorExit) \
    X(GetJavaVM) X(GetStringRegion) X(GetStringUTFRegion) X(GetPrimitiveArrayCritical) \
    X(ReleasePrimitiveArrayCritical) X(GetStringCritical) X(ReleaseStringCritical) X(NewWeakGlobalRef) \
    X(DeleteWeakGlobalRef) X(ExceptionCheck) X(NewDirectByteBuffer) X(GetDirectBufferAddress) \
    X(GetDirectBufferCapacity) X(GetObjectRefType) X(GetModule)

#endif
