<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>Nimbra</name>
    <message>
        <source>Invalid Request</source>
        <translation>طلب غير صالح</translation>
    </message>
    <message>
        <source>Something Missing</source>
        <translation>معلومات ناقصة</translation>
    </message>
    <message>
        <source>Invalid encrypted id provided</source>
        <translation>المعرّف المشفّر غير صالح</translation>
    </message>
    <message>
        <source>Reference parameter cannot be empty. Please, provide a unique reference.</source>
        <translation>لا يمكن أن يكون المرجع فارغًا. يرجى تقديم مرجع فريد.</translation>
    </message>
    <message>
        <source>Please make sure that provided country code is valid.</source>
        <translation>يرجى التأكد من صحة رمز الدولة.</translation>
    </message>
    <message>
        <source>Invalid base url, please make sure you have entered correct base url.</source>
        <translation>عنوان الخادم الأساسي غير صالح، يرجى التأكد من إدخال العنوان الصحيح.</translation>
    </message>
    <message>
        <source>Consent text may not be less than 6 and greater than 100 characters</source>
        <translation>يجب أن يتراوح طول نص الموافقة بين 6 و100 حرف</translation>
    </message>
    <message>
        <source>The presenting view controller is already presenting a screen.</source>
        <translation>الشاشة المستضيفة تعرض شاشة أخرى بالفعل.</translation>
    </message>
    <message>
        <source>Loading please wait...</source>
        <translation>جارٍ التحميل، يرجى الانتظار...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>Invalid auth type , please make sure you have entered correct auth type.</source>
        <translation>نوع المصادقة غير صالح، يرجى التأكد من إدخال النوع الصحيح.</translation>
    </message>
    <message>
        <source>Something is missing, please make sure you have entered client id , secret key and auth type.</source>
        <translation>هناك معلومات ناقصة، يرجى التأكد من إدخال معرّف العميل والمفتاح السري ونوع المصادقة.</translation>
    </message>
    <message>
        <source>Something is missing, please make sure you have entered access token.</source>
        <translation>هناك معلومات ناقصة، يرجى التأكد من إدخال رمز الوصول.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>تم</translation>
    </message>
    <message>
        <source>Verification in progress</source>
        <translation>التحقق قيد التنفيذ</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Pictures (%1)</source>
        <translation>الصور (%1)</translation>
    </message>
    <message>
        <source>Documents (%1)</source>
        <translation>المستندات (%1)</translation>
    </message>
    <message>
        <source>Choose Option</source>
        <translation>اختر خيارًا</translation>
    </message>
    <message>
        <source>Gallery</source>
        <translation>معرض الصور</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>التنزيلات</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>File Picker</source>
        <translation>اختيار الملفات</translation>
    </message>
    <message>
        <source>You have exceeds maximum file picking limit, which is %1</source>
        <translation>لقد تجاوزت الحد الأقصى لعدد الملفات، وهو %1</translation>
    </message>
    <message>
        <source>You have picked more than 5MB item which is removed from your picking list.</source>
        <translation>أُزيل من اختيارك ملف يزيد حجمه على 5 ميغابايت.</translation>
    </message>
    <message>
        <source>Select Item</source>
        <translation>اختر عنصرًا</translation>
    </message>
    <message>
        <source>Please select one option, this is required.</source>
        <translation>يرجى اختيار أحد الخيارات، هذا الحقل مطلوب.</translation>
    </message>
    <message>
        <source>This field is require please select btween range.</source>
        <translation>هذا الحقل مطلوب، يرجى الاختيار ضمن النطاق.</translation>
    </message>
    <message>
        <source>Select Date</source>
        <translation>اختر التاريخ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>السابق</translation>
    </message>
    <message>
        <source>Files error</source>
        <translation>خطأ في الملفات</translation>
    </message>
    <message>
        <source>Total size of all the files must be less then 100 MB</source>
        <translation>يجب أن يقل الحجم الإجمالي للملفات عن 100 ميغابايت</translation>
    </message>
    <message>
        <source>This field is required please, select one of the items.</source>
        <translation>هذا الحقل مطلوب، يرجى اختيار أحد العناصر.</translation>
    </message>
    <message>
        <source>Select options</source>
        <translation>اختر الخيارات</translation>
    </message>
    <message>
        <source>This field is required, please select one of the option.</source>
        <translation>هذا الحقل مطلوب، يرجى اختيار أحد الخيارات.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>Select an option</source>
        <translation>اختر خيارًا</translation>
    </message>
    <message>
        <source>This field is required please fill.</source>
        <translation>هذا الحقل مطلوب، يرجى تعبئته.</translation>
    </message>
    <message>
        <source>This field may not be greater than 100 characters</source>
        <translation>يجب ألا يزيد هذا الحقل على 100 حرف</translation>
    </message>
    <message>
        <source>This field must contain a valid float</source>
        <translation>يجب أن يحتوي هذا الحقل على رقم صالح</translation>
    </message>
    <message>
        <source>Text field is must valid email.</source>
        <translation>يرجى إدخال بريد إلكتروني صالح.</translation>
    </message>
    <message>
        <source>This field must be at least 10 characters</source>
        <translation>يجب ألا يقل هذا الحقل عن 10 أحرف</translation>
    </message>
    <message>
        <source>This field may not be greater than 500 characters</source>
        <translation>يجب ألا يزيد هذا الحقل على 500 حرف</translation>
    </message>
    <message>
        <source>Write here</source>
        <translation>اكتب هنا</translation>
    </message>
    <message>
        <source>Enter something...</source>
        <translation>اكتب هنا...</translation>
    </message>
    <message>
        <source>Select country</source>
        <translation>اختر الدولة</translation>
    </message>
    <message>
        <source>Please select country, this field is required</source>
        <translation>يرجى اختيار الدولة، هذا الحقل مطلوب</translation>
    </message>
    <message>
        <source>It looks like your privacy settings are preventing us from accessing your camera to record proof. You can fix this by doing the following:</source>
        <translation>يبدو أن إعدادات الخصوصية تمنعنا من الوصول إلى الكاميرا لتسجيل الإثبات. يمكنك حل ذلك باتباع الخطوات التالية:</translation>
    </message>
    <message>
        <source>1. Touch the Go button below to open the Settings app.</source>
        <translation>1. اضغط على زر «انتقال» أدناه لفتح تطبيق الإعدادات.</translation>
    </message>
    <message>
        <source>2. Turn the Camera on.</source>
        <translation>2. فعّل الكاميرا.</translation>
    </message>
    <message>
        <source>3. Open this app and try again.</source>
        <translation>3. افتح هذا التطبيق وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>1. Close this app.</source>
        <translation>1. أغلق هذا التطبيق.</translation>
    </message>
    <message>
        <source>2. Open the Settings app.</source>
        <translation>2. افتح تطبيق الإعدادات.</translation>
    </message>
    <message>
        <source>3. Scroll to the bottom and select this app in the list.</source>
        <translation>3. مرّر إلى أسفل القائمة واختر هذا التطبيق.</translation>
    </message>
    <message>
        <source>4. Turn the Camera on.</source>
        <translation>4. فعّل الكاميرا.</translation>
    </message>
    <message>
        <source>5. Open this app and try again.</source>
        <translation>5. افتح هذا التطبيق وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>انتقال</translation>
    </message>
    <message>
        <source>Camera Access Needed</source>
        <translation>يلزم الوصول إلى الكاميرا</translation>
    </message>
    <message>
        <source>Upload a file</source>
        <translation>رفع ملف</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>camera instructions&apos; title: %1 what they are for (the document, the selfie), %2 the word for instructions</comment>
        <translation>%2: %1</translation>
    </message>
    <message>
        <source>Los Angeles</source>
        <translation>لوس أنجلوس</translation>
    </message>
    <message>
        <source>© Powered By</source>
        <translation>© مدعوم من</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>ذكر</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>أنثى</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Characters must be greater than 5</source>
        <translation>يجب أن يزيد عدد الأحرف على 5</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Nimbra Pro acknowledges your right to request access or erasure of your data. You may review our Privacy Policyor contact us at</source>
        <translation>تقرّ نيمبرا برو بحقك في طلب الاطلاع على بياناتك أو حذفها. يمكنك مراجعة سياسة الخصوصية أو التواصل معنا عبر</translation>
    </message>
    <message>
        <source>No Internet Connection</source>
        <translation>لا يوجد اتصال بالإنترنت</translation>
    </message>
    <message>
        <source>Make sure your device is connected to the internet.</source>
        <translation>تأكد من اتصال جهازك بالإنترنت.</translation>
    </message>
    <message>
        <source>VERIFICATION DECLINED</source>
        <translation>تم رفض التحقق</translation>
    </message>
    <message>
        <source>Your request has been cancelled</source>
        <translation>تم إلغاء طلبك</translation>
    </message>
    <message>
        <source>AWAITING VERIFICATION STATUS</source>
        <translation>بانتظار نتيجة التحقق</translation>
    </message>
    <message>
        <source>Thank you for completing the KYC process</source>
        <translation>شكرًا لإكمالك إجراءات التحقق من الهوية</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>متابعة</translation>
    </message>
    <message>
        <source>Something went wrong, please try again.</source>
        <translation>حدث خطأ ما، يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Movies (%1)</source>
        <translation>مقاطع الفيديو (%1)</translation>
    </message>
    <message>
        <source>Pictures and movies (%1)</source>
        <translation>الصور ومقاطع الفيديو (%1)</translation>
    </message>
    <message>
        <source>20 MB</source>
        <translation>20 ميغابايت</translation>
    </message>
    <message>
        <source>Slow or no internet connection found</source>
        <translation>الاتصال بالإنترنت بطيء أو غير متوفر</translation>
    </message>
    <message>
        <source>Make sure your device is connected to the internet</source>
        <translation>تأكد من اتصال جهازك بالإنترنت</translation>
    </message>
    <message>
        <source>© Powered by</source>
        <translation>© مدعوم من</translation>
    </message>
    <message>
        <source>Cancel Verification</source>
        <translation>إلغاء التحقق</translation>
    </message>
    <message>
        <source>Do you want to cancel the verification process?</source>
        <translation>هل تريد إلغاء عملية التحقق؟</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>خروج</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خطأ</translation>
    </message>
    <message>
        <source>N/A</source>
        <comment>the not-applicable switch&apos;s caption: about 20 points wide</comment>
        <translation>غ/م</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>لا ينطبق</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>مسح</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>الفلاش</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>A file that is not a readable PDF was removed from your picking list.</source>
        <translation>تمت إزالة ملف ليس بصيغة PDF قابلة للقراءة من قائمة اختيارك.</translation>
    </message>
    <message>
        <source>A PDF too large to open was removed from your picking list.</source>
        <translation>تمت إزالة ملف PDF أكبر من أن يُفتح من قائمة اختيارك.</translation>
    </message>
    <message>
        <source>A PDF could not be checked just now and was removed from your picking list. Please try again.</source>
        <translation>تعذّر فحص ملف PDF الآن وتمت إزالته من قائمة اختيارك. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>This page is too large to show.</source>
        <translation>هذه الصفحة أكبر من أن تُعرض.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>متابعة</translation>
    </message>
    <message>
        <source>Your consent</source>
        <translation>موافقتك</translation>
    </message>
    <message>
        <source>Yes, cancel</source>
        <translation>نعم، إلغاء</translation>
    </message>
    <message>
        <source>This page could not be shown.</source>
        <translation>تعذّر عرض هذه الصفحة.</translation>
    </message>
    <message>
        <source>“%1” is a PDF too large to open and cannot be sent. Please remove it and pick another file.</source>
        <translation>«%1» ملف PDF أكبر من أن يُفتح ولا يمكن إرساله. يرجى إزالته واختيار ملف آخر.</translation>
    </message>
    <message>
        <source>“%1” is not a readable PDF and cannot be sent. Please remove it and pick another file.</source>
        <translation>«%1» ليس ملف PDF قابلاً للقراءة ولا يمكن إرساله. يرجى إزالته واختيار ملف آخر.</translation>
    </message>
    <message>
        <source>“%1” could not be checked just now. Please try again.</source>
        <translation>تعذّر فحص «%1» الآن. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>VERIFICATION ACCEPTED</source>
        <translation>تم قبول التحقق</translation>
    </message>
    <message>
        <source>VERIFICATION TIMED OUT</source>
        <translation>انتهت مهلة التحقق</translation>
    </message>
    <message>
        <source>SOMETHING WENT WRONG</source>
        <translation>حدث خطأ ما</translation>
    </message>
    <message>
        <source>SLOW OR NO INTERNET CONNECTION FOUND</source>
        <translation>الاتصال بالإنترنت بطيء أو غير متوفر</translation>
    </message>
    <message>
        <source>INVALID REQUEST</source>
        <translation>طلب غير صالح</translation>
    </message>
</context>
</TS>
